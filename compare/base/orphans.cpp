// Finding this process's children in /proc and ending them.
#include "base/orphans.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
    const std::string name = entry->path().filename().string();
    char* last = nullptr;
    const long pid = std::strtol(name.c_str(), &last, 10);
    if (pid <= 0 || *last != '\0') continue;
    std::array<char, 512> stat{};
    const std::string path = entry->path().string() + "/stat";
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) continue;
    const std::size_t got = std::fread(stat.data(), 1, stat.size() - 1, file);
    std::fclose(file);
    const std::string_view text(stat.data(), got);
    const std::size_t name_end = text.rfind(')');
    if (name_end == std::string_view::npos) continue;
    long parent = 0;
    char state = 0;
    if (std::sscanf(stat.data() + name_end + 1, " %c %ld", &state, &parent) ==
            2 &&
        parent == self) {
      children.push_back(static_cast<pid_t>(pid));
    }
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

}  // namespace pi_compare
