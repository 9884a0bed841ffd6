// A file's whole content, for the tests that look at what was written.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace pi_test {

// Byte for byte; "" when the file cannot be read, so that a missing output
// fails the comparison that follows rather than the test's set-up.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace pi_test
