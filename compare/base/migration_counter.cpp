// Opening and reading the software counter of CPU migrations.
#include "base/migration_counter.hpp"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/system_errors.hpp"

namespace pi_compare {

// Opens, reads and probes a kernel counter of CPU migrations. The descriptor that
// open_migration_counter() returns is what read_migration_counter() takes, and closing it is left
// to the caller. migration_counting_problem() opens one on its own process only to learn whether
// the kernel allows it.
int open_migration_counter(pid_t pid) {
  perf_event_attr attr{};
  attr.type = PERF_TYPE_SOFTWARE;
  attr.size = sizeof attr;
  attr.config = PERF_COUNT_SW_CPU_MIGRATIONS;
  attr.disabled = 1;
  attr.enable_on_exec = 1;
  attr.inherit = 1;
  attr.exclude_hv = 1;
  const long fd =
      syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC);
  return fd < 0 ? -errno : static_cast<int>(fd);
}

std::optional<std::uint64_t> read_migration_counter(int fd) {
  std::uint64_t count = 0;
  ssize_t got = -1;
  do {
    got = read(fd, &count, sizeof count);
  } while (got < 0 && errno == EINTR);
  // A count is exactly eight bytes; an error or a shorter read gives no value rather than part of
  // one.
  if (got != static_cast<ssize_t>(sizeof count)) return std::nullopt;
  return count;
}

std::string migration_counting_problem() {
  const int fd = open_migration_counter(getpid());
  if (fd >= 0) {
    close(fd);
    return {};
  }
  // fd holds the negated errno here, so -fd is the error number again.
  std::string problem = "perf_event_open: " + system_reason(-fd);
  if (-fd == EACCES || -fd == EPERM) {
    std::ifstream setting("/proc/sys/kernel/perf_event_paranoid");
    std::string level;
    if (setting >> level)
      problem += " (kernel.perf_event_paranoid = " + level + ")";
  }
  return problem;
}

}  // namespace pi_compare
