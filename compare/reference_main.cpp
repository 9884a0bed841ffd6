// pi_compare_reference: writes pi_compare's manual page and its bash
// completion from the options pi_compare parses, at build time, so that
// what is installed always matches --help.
//
//   pi_compare_reference MANUAL_PAGE COMPLETION_SCRIPT
#include <fstream>
#include <iostream>
#include <string>

#include "options/reference_pages.hpp"

namespace {

bool write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (file) return true;
  std::cerr << "pi_compare_reference: cannot write " << path << '\n';
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pi_compare_reference MANUAL_PAGE COMPLETION_SCRIPT\n";
    return 2;
  }
  try {
    const bool written = write(argv[1], pi_compare::manual_page()) &&
                         write(argv[2], pi_compare::bash_completion());
    return written ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "pi_compare_reference: " << error.what() << '\n';
    return 1;
  }
}
