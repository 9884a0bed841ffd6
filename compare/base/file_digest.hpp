// A file's SHA-256, so that a saved sweep can tell whether a program it
// ran is byte for byte the one another sweep ran.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pi_compare {

// The digest of bytes, as 64 lowercase hex digits.
std::string sha256_hex(std::string_view bytes);

// The digest of the file's contents; none when it cannot be read.
std::optional<std::string> file_sha256(const std::string& path);

}  // namespace pi_compare
