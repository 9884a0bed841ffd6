// Looking programs up in PATH and in a directory, with the reason a path
// will not do.
#include "base/program_path.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/system_errors.hpp"
#include "build_version.hpp"

namespace pi_compare {

// Tries each PATH entry from left to right and returns the first where program_problem finds
// nothing wrong. The reasons for the others are dropped, so a file of that name without execute
// permission does not end the search.
std::string find_in_path(const std::string& name) {
  // Read once, before any thread exists.
  const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // With <= an empty last entry still gets its turn: "/bin:" reaches start 5, equal to the size,
  // and tries ".". The next start is 6, which ends the loop.
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    // An empty entry means the current directory, as for the shell.
    const std::string dir =
        end == start ? "." : dirs.substr(start, end - start);
    if (program_problem(dir, name).empty()) {
      return fmt::format("{}/{}", dir, name);
    }
    start = end + 1;
  }
  return {};
}

std::string own_executable() {
  std::error_code error;
  const std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

// When own_executable gives "", the parent of that empty path is "" as well, so the failure
// carries through.
std::string own_directory() {
  return std::filesystem::path(own_executable()).parent_path().string();
}

const char* tool_version() { return PI_COMPARE_VERSION; }

std::optional<std::pair<std::uint64_t, std::uint64_t>> directory_identity(
    const std::string& dir) {
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  // An inode number is unique only within its device, so both are needed to tell directories
  // apart.
  return std::pair<std::uint64_t, std::uint64_t>{info.st_dev, info.st_ino};
}

std::string program_problem(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return fmt::format(
          "{} not found in {} (build it, or name its folder with --bin-dir)",
          name, dir);
    }
    return fmt::format("cannot look at {}: {}", path, system_reason(errno));
  }
  // Checked before access, because a directory one may search passes X_OK too.
  if (!S_ISREG(info.st_mode)) return path + " is not a regular file";
  if (access(path.c_str(), X_OK) != 0) {
    return fmt::format("{} cannot be run: {}", path, system_reason(errno));
  }
  return {};
}

}  // namespace pi_compare
