// Where programs are: gnuplot on the PATH, the four programs beside
// pi_compare or in --bin-dir, and pi_compare itself with its version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace pi_compare {

// The first executable file called name in a PATH directory, or "".
std::string find_in_path(const std::string& name);

// The file pi_compare itself was started from, and its directory; "" when
// the system does not say.
std::string own_executable();
std::string own_directory();

// pi_compare's version, as --version prints it and every export records it.
const char* tool_version();

// What a directory is on disk, whatever the path that names it (relative,
// through '..' or a symbolic link): its device and inode, or nullopt when
// it cannot be looked at.
std::optional<std::pair<std::uint64_t, std::uint64_t>> directory_identity(
    const std::string& dir);

// Why dir/name cannot be run, naming the path, or "" when it can.
std::string program_problem(const std::string& dir, const std::string& name);

}  // namespace pi_compare
