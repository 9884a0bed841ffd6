// Stand-ins for the four programs in a test's own scratch folder, for the
// tests of the pi_compare_tests target, and what a test checks was left
// there afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/locations.hpp"
#include "support/scratch_folder.hpp"

namespace pi_test {

// The text with every "{dir}" replaced by the folder, so that a table of
// cases can name files in a folder made only when the case runs.
inline std::string replaced(std::string text, const std::string& dir) {
  for (std::size_t at = text.find("{dir}"); at != std::string::npos;
       at = text.find("{dir}", at + dir.size())) {
    text.replace(at, 5, dir);
  }
  return text;
}

// The stand-ins of one test, in its scratch folder; the path returned ends
// in a slash. Each of the four programs records its process id and then
// runs as the shared stand-in does, unless the test gives it (or another
// program, such as gnuplot) a script of its own. Scripts see $here (this
// folder) and $fake (the shared stand-ins).
inline std::string stand_in_dir(
    const scratch_folder& folder,
    const std::map<std::string, std::string>& scripts) {
  std::string dir = folder.file("");
  auto write_script = [&](const std::string& program, const std::string& body) {
    std::ofstream file(dir + program);
    file << "#!/usr/bin/env bash\nset -u\nhere='" << dir << "'\nfake='"
         << pi_test::locations::fake_bin_dir << "'\necho $$ >> \"$here/pids\"\n"
         << body << "\n";
    file.close();
    std::filesystem::permissions(dir + program,
                                 std::filesystem::perms::owner_all);
  };
  for (const char* program :
       {"pi_serial_plain", "pi_serial", "pi_partial_sums", "pi_locked_terms"}) {
    if (scripts.count(program) == 0) {
      write_script(program,
                   std::string(R"(exec "$fake/)") + program + R"(" "$@")");
    }
  }
  for (const auto& [program, body] : scripts) write_script(program, body);
  return dir;
}

// Every stand-in that started has ended, reaped: none was left running.
inline void expect_no_stand_in_left(const std::string& dir) {
  std::ifstream pids(dir + "pids");
  for (pid_t pid = 0; pids >> pid;) {
    errno = 0;
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH)
        << "stand-in " << pid << " is still there";
  }
}

// Temporaries are hidden files beside their targets.
inline void expect_no_temporary_left(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_NE(entry.path().filename().string().front(), '.')
        << entry.path() << " was left behind";
  }
}

}  // namespace pi_test
