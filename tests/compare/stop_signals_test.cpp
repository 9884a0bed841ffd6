// Each stop signal ends a sweep as SIGTERM does: the running program's group
// ended, every run before it exported, the sweep marked interrupted, and the
// exit status 128 + N.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/child_process.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/scratch_folder.hpp"

namespace {

// The signals as a terminal gives them, whatever this test inherited: an
// ignored signal would stay ignored in pi_compare, which then keeps it so.
class default_disposition {
 public:
  explicit default_disposition(int signal) : signal_(signal) {
    previous_ = std::signal(signal, SIG_DFL);
  }
  ~default_disposition() { std::signal(signal_, previous_); }
  default_disposition(const default_disposition&) = delete;
  default_disposition& operator=(const default_disposition&) = delete;
  default_disposition(default_disposition&&) = delete;
  default_disposition& operator=(default_disposition&&) = delete;

 private:
  int signal_;
  void (*previous_)(int);
};

TEST(CompareStopSignals, EachEndsTheSweepKeepingEveryRunBefore) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const default_disposition as_a_terminal_has_it(signal);
    const pi_test::scratch_folder folder;
    // The third run sends the signal to pi_compare and waits to be ended.
    const std::string stand_in = folder.file("pi_serial");
    std::ofstream(stand_in)
        << "#!/usr/bin/env bash\n"
        << "count=" << folder.file("count") << "\n"
        << "n=$(( $(cat \"$count\" 2>/dev/null || echo 0) + 1 ))\n"
        << "echo $n > \"$count\"\n"
        << "(( n == 3 )) && { kill -" << signal << " $PPID; exec sleep 30; }\n"
        << "exec " << pi_test::locations::fake_bin_dir << "/pi_serial\n";
    std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);

    pi_compare::child_options options;
    options.args = {"--bin-dir",
                    folder.path().string(),
                    "--programs",
                    "pi_serial",
                    "--threads",
                    "1",
                    "--runs",
                    "5",
                    "--warmup",
                    "0",
                    "--quiet",
                    "--json",
                    folder.file("sweep.json")};
    options.timeout_seconds = 60.0;
    const auto run =
        pi_compare::run_child(pi_test::locations::pi_compare, options);
    EXPECT_EQ(run.exit_status, std::optional<int>(128 + signal)) << run.err;
    const std::string text = pi_test::read_file(folder.file("sweep.json"));
    const auto document = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(document.is_object()) << text;
    EXPECT_EQ(document["interrupted"], true);
    EXPECT_EQ(document["interruption_signal"], signal);
    EXPECT_EQ(document["runs"].size(), 2U);
  }
}

}  // namespace
