// What pi_compare does once for every program it starts, and after them:
// the standard descriptors kept open, the programs' orphans adopted, and
// ended.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/child_process.hpp"
#include "base/typed_text.hpp"

namespace pi_compare {
namespace {

// The children of this process, from every process's entry in /proc (the
// parent is the fourth field of /proc/PID/stat, after the name in
// parentheses, which may hold anything).
std::vector<pid_t> own_children() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end;
       !error && entry != end; entry.increment(error)) {
    const auto pid = whole_number<pid_t>(entry->path().filename().string());
    if (!pid || *pid <= 0) continue;
    // A process may end between the open and the read, which then fails
    // with ESRCH: read through the stream (not its buffer, which throws)
    // so that such an entry is skipped like one that is gone already.
    std::ifstream file(entry->path() / "stat");
    std::string text;
    if (!std::getline(file, text)) continue;
    const std::size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(text.substr(name_end + 1));
    char state = 0;
    long parent = 0;
    if (fields >> state >> parent && parent == self) children.push_back(*pid);
  }
  return children;
}

}  // namespace

bool adopt_orphans() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

void end_every_child() {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return;  // ECHILD: none at all
    }
    const std::vector<pid_t> children = own_children();
    if (children.empty()) {
      // Only a zombie, or /proc cannot be read: reap what is there.
      if (waitpid(-1, nullptr, WNOHANG) <= 0) return;
      continue;
    }
    for (const pid_t child : children) {
      if (getpgid(child) == child) kill(-child, SIGKILL);
      kill(child, SIGKILL);
    }
    for (const pid_t child : children) {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

bool ensure_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Not close-on-exec: these are the standard streams the programs we
    // start inherit.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) return false;
    // The lowest free number is taken, and every lower one is open by now.
    if (opened != fd) {
      const bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

}  // namespace pi_compare
