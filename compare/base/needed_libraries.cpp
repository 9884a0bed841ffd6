// Reading the DT_NEEDED entries of an ELF file through its section headers:
// the dynamic section, and the string table its sh_link names.
#include "base/needed_libraries.hpp"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>

namespace pi_compare {
namespace {

// More than any program of this project by far; a file beyond it is not
// read whole for a few names.
constexpr std::uint64_t largest_file = std::uint64_t{256} << 20U;

// A copy of the object at offset, or nullopt when it does not fit the file.
template <typename Object>
std::optional<Object> object_at(const std::string& file, std::uint64_t offset) {
  if (offset > file.size() || file.size() - offset < sizeof(Object)) {
    return std::nullopt;
  }
  Object object;
  std::memcpy(&object, file.data() + offset, sizeof object);
  return object;
}

constexpr unsigned char native_byte_order =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// The DT_NEEDED names of one dynamic section, its strings in the section
// its sh_link names; false when either does not fit the file.
bool append_needed(const std::string& file, const Elf64_Shdr& dynamic,
                   const std::optional<Elf64_Shdr>& strings,
                   std::vector<std::string>& needed) {
  if (!strings || strings->sh_offset > file.size() ||
      file.size() - strings->sh_offset < strings->sh_size) {
    return false;
  }
  for (std::uint64_t at = dynamic.sh_offset;
       at < dynamic.sh_offset + dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
    const auto entry = object_at<Elf64_Dyn>(file, at);
    if (!entry || entry->d_tag == DT_NULL) break;
    if (entry->d_tag != DT_NEEDED || entry->d_un.d_val >= strings->sh_size) {
      continue;
    }
    const char* name = file.data() + strings->sh_offset + entry->d_un.d_val;
    needed.emplace_back(name,
                        strnlen(name, strings->sh_size - entry->d_un.d_val));
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> needed_libraries(
    const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0 || static_cast<std::uint64_t>(size) > largest_file) {
    return std::nullopt;
  }
  std::string file(static_cast<std::size_t>(size), '\0');
  if (!in.seekg(0) || !in.read(file.data(), size)) return std::nullopt;
  const auto header = object_at<Elf64_Ehdr>(file, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64 ||
      header->e_ident[EI_DATA] != native_byte_order ||
      header->e_shentsize != sizeof(Elf64_Shdr)) {
    return std::nullopt;
  }
  const auto section = [&](std::uint64_t index) {
    return index < header->e_shnum
               ? object_at<Elf64_Shdr>(
                     file, header->e_shoff + index * sizeof(Elf64_Shdr))
               : std::nullopt;
  };
  std::vector<std::string> needed;
  for (std::uint64_t k = 0; k < header->e_shnum; ++k) {
    const auto dynamic = section(k);
    if (!dynamic) return std::nullopt;
    if (dynamic->sh_type == SHT_DYNAMIC &&
        !append_needed(file, *dynamic, section(dynamic->sh_link), needed)) {
      return std::nullopt;
    }
  }
  return needed;
}

}  // namespace pi_compare
