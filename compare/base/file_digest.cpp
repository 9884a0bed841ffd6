// SHA-256 as FIPS 180-4 defines it, over a whole file read in blocks.
#include "base/file_digest.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace pi_compare {
namespace {

// Computes SHA-256 for a string or a file through one streaming class. Both entry points feed
// add(), which gathers bytes into a 64-byte block and folds each full block into the running state
// with compress(). finish() pads the message, folds in what remains and prints the state as hex.
// Padding changes the state, so finish() is called once, after the last add().
constexpr std::array<std::uint32_t, 64> round_constants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::size_t block_bytes = 64;

// by must lie in 1 to 31: at 0 the left shift would be by 32, undefined for a 32-bit value. The
// calls here pass 2 to 25.
std::uint32_t rotate_right(std::uint32_t value, unsigned by) {
  return (value >> by) | (value << (32U - by));
}

class sha256 {
 public:
  void add(const unsigned char* bytes, std::size_t count) {
    total_bytes_ += count;
    for (std::size_t k = 0; k < count; ++k) {
      // filled_ is below 64 here, because it returns to 0 as soon as a block is full.
      block_[filled_++] = bytes[k];
      if (filled_ == block_bytes) {
        compress();
        filled_ = 0;
      }
    }
  }

  std::string finish() {
    // Taken before any padding, since add() counts the padding bytes in total_bytes_ too.
    const std::uint64_t total_bits = total_bytes_ * 8U;
    const unsigned char marker = 0x80;
    add(&marker, 1);
    // Zeros run until 56 bytes are filled, leaving eight for the length. A 3-byte message takes 52
    // of them after the marker; a 60-byte one takes 3 to end its block and 56 more in the next.
    const unsigned char zero = 0;
    while (filled_ != block_bytes - 8) add(&zero, 1);
    std::array<unsigned char, 8> length{};
    for (std::size_t k = 0; k < 8; ++k) {
      length[k] = static_cast<unsigned char>(total_bits >> (56U - 8U * k));
    }
    // These eight bytes complete the block, so this call compresses it and state_ is final.
    add(length.data(), length.size());
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint32_t word : state_) {
      // High digit first, with leading zeros kept, so each word gives eight digits. shift is
      // signed so that the loop can end below 0.
      for (int shift = 28; shift >= 0; shift -= 4) {
        hex += digits[(word >> static_cast<unsigned>(shift)) & 0xfU];
      }
    }
    return hex;
  }

 private:
  void compress() {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t k = 0; k < 16; ++k) {
      // Big-endian whatever the machine: bytes 61 62 63 80 become 0x61626380.
      w[k] = static_cast<std::uint32_t>(block_[4 * k]) << 24U |
             static_cast<std::uint32_t>(block_[4 * k + 1]) << 16U |
             static_cast<std::uint32_t>(block_[4 * k + 2]) << 8U |
             static_cast<std::uint32_t>(block_[4 * k + 3]);
    }
    for (std::size_t k = 16; k < 64; ++k) {
      const std::uint32_t s0 = rotate_right(w[k - 15], 7) ^
                               rotate_right(w[k - 15], 18) ^ (w[k - 15] >> 3U);
      const std::uint32_t s1 = rotate_right(w[k - 2], 17) ^
                               rotate_right(w[k - 2], 19) ^ (w[k - 2] >> 10U);
      w[k] = w[k - 16] + s0 + w[k - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = state_;
    for (std::size_t k = 0; k < 64; ++k) {
      const std::uint32_t s1 = rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^
                               rotate_right(v[4], 25);
      const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + choice + round_constants[k] + w[k];
      const std::uint32_t s0 = rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^
                               rotate_right(v[0], 22);
      const std::uint32_t majority =
          (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      const std::uint32_t t2 = s0 + majority;
      // The new array is built from the old values before it is assigned, so no element is read
      // after being overwritten.
      v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (std::size_t k = 0; k < 8; ++k) state_[k] += v[k];
  }

  std::array<std::uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                      0xa54ff53a, 0x510e527f, 0x9b05688c,
                                      0x1f83d9ab, 0x5be0cd19};
  std::array<unsigned char, block_bytes> block_{};
  std::size_t filled_ = 0;
  std::uint64_t total_bytes_ = 0;
};

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  sha256 digest;
  digest.add(reinterpret_cast<const unsigned char*>(bytes.data()),
             bytes.size());
  return digest.finish();
}

std::optional<std::string> file_sha256(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  sha256 digest;
  std::vector<char> buffer(std::size_t{1} << 16U);
  // A short last read fails the stream but still delivers bytes, so gcount() decides what is
  // added: 70000 bytes arrive as 65536 and then 4464.
  while (file) {
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = file.gcount();
    if (got > 0) {
      digest.add(reinterpret_cast<const unsigned char*>(buffer.data()),
                 static_cast<std::size_t>(got));
    }
  }
  // Reaching the end sets eof and fail, not bad; bad means a read error, and a digest of part of
  // the file must not be returned.
  if (file.bad()) return std::nullopt;
  return digest.finish();
}

}  // namespace pi_compare
