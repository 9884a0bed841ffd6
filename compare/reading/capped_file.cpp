// Reading a saved file whole, within its size cap.
#include "reading/capped_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/owned_descriptor.hpp"
#include "base/stop_signals.hpp"
#include "base/system_errors.hpp"
#include "reading/saved_sweep.hpp"

namespace pi_compare {
namespace {

std::string too_large(const std::string& size) {
  return fmt::format("{}, larger than a saved sweep can be ({} MiB at most)",
                     size, saved_sweep_max_bytes >> 20U);
}

// Returns the problem, or "" with the whole file in text.
std::string read_open_file(int fd, std::string& text,
                           const volatile std::sig_atomic_t* stop,
                           int& stopped) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return system_reason(errno);
  if (S_ISDIR(info.st_mode)) return system_reason(EISDIR);
  if (S_ISREG(info.st_mode)) {
    if (static_cast<std::uint64_t>(info.st_size) > saved_sweep_max_bytes) {
      return too_large(fmt::format("{} bytes", info.st_size));
    }
    text.reserve(static_cast<std::size_t>(info.st_size));
  }
  // Pipes and files that grow are held to the same limit while they are read.
  char buffer[1 << 16];
  for (;;) {
    stopped = raised_signal(stop);
    if (stopped != 0) return "stopped";
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_reason(errno);
    if (got == 0) return {};
    if (text.size() + static_cast<std::size_t>(got) > saved_sweep_max_bytes) {
      return too_large(
          fmt::format("more than {} bytes", saved_sweep_max_bytes));
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Opening a FIFO waits for its writer; a signal that stops pi_compare ends
// the wait, any other is waited through. Closed however the reading ends,
// running out of memory included.
owned_descriptor open_read_only(const std::string& path,
                                const volatile std::sig_atomic_t* stop,
                                int& stopped) {
  for (;;) {
    stopped = raised_signal(stop);
    if (stopped != 0) return {};
    owned_descriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.is_open() || errno != EINTR) return file;
  }
}

}  // namespace

capped_read read_capped(const std::string& path, std::string& text,
                        const volatile std::sig_atomic_t* stop) {
  capped_read result;
  const owned_descriptor file = open_read_only(path, stop, result.stop_signal);
  if (result.stop_signal != 0) return result;
  if (!file.is_open()) {
    result.problem = system_reason(errno);
    return result;
  }
  result.problem = read_open_file(file.get(), text, stop, result.stop_signal);
  return result;
}

}  // namespace pi_compare
