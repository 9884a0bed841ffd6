// The shared libraries a program file asks the dynamic loader for, read from
// the file without running it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pi_compare {

// The DT_NEEDED names of a 64-bit ELF file of this machine's byte order, in
// the file's order ("libomp.so.5"); nullopt when the file cannot be read or
// is no such ELF file (a script, say). A file linked statically names none.
std::optional<std::vector<std::string>> needed_libraries(
    const std::string& path);

}  // namespace pi_compare
