// pi_compare against a hostile user, second round, run as a user runs it:
// saved files built to exhaust memory or to be read two ways, labels that
// run together, plans too large to run, programs whose helpers leave their
// group, kills during an export, one folder under many spellings, options
// that change nothing, and a narrow terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "support/count_of.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::count_of;

namespace fs = std::filesystem;
using nlohmann::json;

// ulimit -v and the sanitizers' shadow memory do not go together.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// A folder of this test's own.
class HostileInput : public testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& name) const {
    return folder_.file(name);
  }

  pi_test::scratch_folder folder_;
  const std::string dir_ = folder_.path().string() + "/";
};

using pi_test::read_file;
using pi_test::run_compare;

// pi_compare started by a bash script: "$@" is pi_compare and its
// arguments, $DIR the test's folder.
pi_compare::child_result run_in_shell(const std::string& script,
                                      std::vector<std::string> args,
                                      const std::string& dir) {
  pi_compare::child_options options;
  options.args = {"-c", script, "bash", pi_test::locations::pi_compare};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = {{"DIR", dir}};
  options.timeout_seconds = 120.0;
  return pi_compare::run_child("/bin/bash", options);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::vector<std::string> sweep_args(std::vector<std::string> more) {
  std::vector<std::string> args{"--bin-dir",  pi_test::locations::fake_bin_dir,
                                "--programs", "pi_serial",
                                "--threads",  "1",
                                "--runs",     "2",
                                "--warmup",   "0",
                                "--seed",     "5"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Saved files that would take far more memory than a sweep of their size,
// or that read two ways: refused with exit 2 and one line naming the file,
// by `report` and by --baseline alike, nothing run, and running out of
// memory is such a refusal too, never an abort.
TEST_F(HostileInput, SavedFilesBeyondWhatASweepHoldsAreRefusedNamingThem) {
  ASSERT_EQ(run_compare(sweep_args({"--json", path("good.json")})).exit_status,
            std::optional<int>(0));
  const std::string good = json::parse(read_file(path("good.json"))).dump();
  std::string long_array = R"({"schema_version": 2, "runs": [0)";
  long_array.reserve(8U << 20U);
  while (long_array.size() < (8U << 20U)) long_array += ",0";
  long_array += "]}";
  write_file(path("long.json"), long_array);
  write_file(path("runs_again.json"),
             good.substr(0, good.size() - 1) + R"(,"runs":[]})");
  write_file(path("versions.json"),
             R"({"schema_version": 99, "schema_version": 2})");

  struct file_case {
    const char* file;
    const char* limit;  // a ulimit -v, or "" for none
    const char* problem;
  };
  const file_case cases[] = {
      {"long.json", "", ": more values than a saved sweep of this size holds"},
      {"long.json", "60000",
       ": needs more memory than pi_compare may have to load it"},
      {"runs_again.json", "", ": the key \"runs\" appears twice"},
      {"versions.json", "", ": the key \"schema_version\" appears twice"},
  };
  for (const file_case& c : cases) {
    if (sanitized && *c.limit != '\0') continue;
    const std::string file = path(c.file);
    for (const bool baseline : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + " " + c.limit +
                   (baseline ? " as --baseline" : " by report"));
      const std::vector<std::string> args =
          baseline
              ? sweep_args({"--baseline", file, "--json", path("new.json")})
              : std::vector<std::string>{"report", file, "--json",
                                         path("new.json")};
      const std::string limit =
          *c.limit == '\0' ? "" : std::string("ulimit -v ") + c.limit + "; ";
      const auto run = run_in_shell(limit + R"(exec "$@")", args, dir_);
      EXPECT_EQ(run.exit_status, std::optional<int>(2)) << run.err;
      EXPECT_EQ(run.err.rfind("pi_compare: " + file + ": ", 0), 0U) << run.err;
      EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
      EXPECT_EQ(count_of(run.err, "\n"), 1U) << run.err;
      EXPECT_FALSE(fs::exists(path("new.json")));
    }
  }
}

// Values that would run together in a label are quoted, so every
// configuration keeps its own label and its own runs: in the sweep, in the
// export read back, and in sweeps merged by `report`.
TEST_F(HostileInput, LabelsStayApartAndNoRunChangesConfiguration) {
  const auto sweep = run_compare(sweep_args(
      {"--vary", "A=x B=y", "--vary", "A=x", "--vary", "B=z", "--vary",
       "B=y B=z", "--json", path("vary.json"), "--markdown", path("vary.md")}));
  ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
  const json saved = json::parse(read_file(path("vary.json")));
  std::vector<std::string> labels;
  for (const json& setup : saved["sweep"]["configurations"]) {
    labels.push_back(setup["label"]);
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{"A='x B=y' B=z", "A='x B=y' B='y B=z'",
                                      "A=x B=z", "A=x B='y B=z'"}));
  EXPECT_EQ(count_of(read_file(path("vary.md")), "| reference |"), 1U);

  // The export read back: two runs in every configuration, as it ran.
  const auto again = run_compare(
      {"report", path("vary.json"), "--json", path("again.json"), "--quiet"});
  ASSERT_EQ(again.exit_status, std::optional<int>(0)) << again.err;
  const json read_back = json::parse(read_file(path("again.json")));
  for (const json& cell : read_back["summary"]) {
    EXPECT_EQ(cell["kernel_seconds"]["count"], 2) << cell["config"];
  }

  // A sweep labelled x/y beside one labelled x with a build labelled y.
  ASSERT_EQ(
      run_compare(sweep_args({"--label", "x/y", "--json", path("xy.json")}))
          .exit_status,
      std::optional<int>(0));
  std::vector<std::string> build_y =
      sweep_args({"--label", "x", "--vary", "Q=1", "--json", path("x.json")});
  build_y[1] = std::string("y=") + pi_test::locations::fake_bin_dir;
  ASSERT_EQ(run_compare(build_y).exit_status, std::optional<int>(0));
  const auto merged = run_compare({"report", path("xy.json"), path("x.json"),
                                   "--json", path("merged.json"), "--quiet"});
  ASSERT_EQ(merged.exit_status, std::optional<int>(0)) << merged.err;
  const json merged_json = json::parse(read_file(path("merged.json")));
  std::vector<std::string> merged_labels;
  for (const json& setup : merged_json["sweep"]["configurations"]) {
    merged_labels.push_back(setup["label"]);
  }
  EXPECT_EQ(merged_labels, (std::vector<std::string>{"'x/y'", "x/y"}));
  const auto merged_again =
      run_compare({"report", path("merged.json"), "--json",
                   path("merged_again.json"), "--quiet"});
  ASSERT_EQ(merged_again.exit_status, std::optional<int>(0))
      << merged_again.err;
  const json cells =
      json::parse(read_file(path("merged_again.json")))["summary"];
  ASSERT_EQ(cells.size(), 2U);
  for (const json& cell : cells) EXPECT_EQ(cell["kernel_seconds"]["count"], 2);
}

// A plan's size is known before any of it is built: beyond the limit the
// sweep is a usage error naming the size, at once, and --max-planned-runs
// allows more.
TEST_F(HostileInput, PlansTooLargeToRunAreRefusedNamingTheirSize) {
  std::vector<std::string> thousand_by_thousand{"--threads", "1"};
  for (int k = 0; k < 1000; ++k) {
    thousand_by_thousand.insert(thousand_by_thousand.end(),
                                {"--vary", "A=" + std::to_string(k), "--vary",
                                 "B=" + std::to_string(k)});
  }
  struct plan_case {
    std::vector<std::string> args;
    const char* problem;  // "" when the plan may run
  };
  const plan_case cases[] = {
      {{"--threads", "1-4096", "--runs", "10000"},
       "the plan holds 163856384 runs (1 configuration x 4 programs x 4096 "
       "team sizes x (1 warm-up + 10000 runs)), more than a sweep may plan "
       "(100000); plan fewer, or allow them with --max-planned-runs"},
      {{"--threads", "1-4096", "--runs", "1000"},
       "the plan holds 16400384 runs"},
      {{"--threads", "1-4096", "--precision", "5"},
       "(1 configuration x 4 programs x 4096 team sizes x (1 warm-up + up to "
       "50 runs))"},
      {thousand_by_thousand,
       "the plan holds 28000000 runs (1000000 configurations x 4 programs x 1 "
       "team size x (1 warm-up + 6 runs))"},
      {{"--programs", "pi_serial", "--threads", "1,2", "--runs", "3",
        "--warmup", "0", "--max-planned-runs", "5"},
       "the plan holds 6 runs"},
      {{"--programs", "pi_serial", "--threads", "1,2", "--runs", "3",
        "--warmup", "0", "--max-planned-runs", "6"},
       ""},
      {{"--threads", "1", "--max-planned-runs", "10000001"},
       "--max-planned-runs '10000001': give a whole number from 1 to 10000000"},
  };
  for (const plan_case& c : cases) {
    std::vector<std::string> args{"--bin-dir", pi_test::locations::fake_bin_dir,
                                  "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Were anything to run, the stand-ins would hang.
    const auto run = run_compare(
        args, {{"FAKE_FAULT", *c.problem == '\0' ? "none" : "hang"}});
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(run.exit_status, std::optional<int>(*c.problem == '\0' ? 0 : 2))
        << run.err;
    EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
  }
}

// A saved file crafted so that every run has its own team and
// configuration: the report has one cell per run, not one per pairing.
TEST_F(HostileInput, ReportWorksAndWritesInProportionToTheCellsItsRunsFill) {
  ASSERT_EQ(
      run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--programs",
                   "pi_serial_plain", "--threads", "1", "--runs", "1",
                   "--warmup", "0", "--json", path("one.json")})
          .exit_status,
      std::optional<int>(0));
  json crafted = json::parse(read_file(path("one.json")));
  const json run = crafted["runs"][0];
  const json setup = crafted["sweep"]["configurations"][0];
  constexpr int runs = 300;
  crafted["runs"] = json::array();
  crafted["sweep"]["configurations"] = json::array();
  crafted["sweep"]["teams"] = json::array();
  for (int k = 0; k < runs; ++k) {
    json own = run;
    own["team"] = k + 1;
    own["order"] = k;
    own["config"] = "c" + std::to_string(k);
    crafted["runs"].push_back(own);
    json own_setup = setup;
    own_setup["label"] = own["config"];
    crafted["sweep"]["configurations"].push_back(own_setup);
    crafted["sweep"]["teams"].push_back(k + 1);
  }
  crafted["sweep"]["planned_runs"] = runs;
  write_file(path("crafted.json"), crafted.dump());

  const auto report =
      run_compare({"report", path("crafted.json"), "--json",
                   path("report.json"), "--csv", path("report.csv")});
  ASSERT_EQ(report.exit_status, std::optional<int>(0)) << report.err;
  // One row a cell, below the heading (which names the program too).
  const std::string rows = report.out.substr(report.out.find("\n\n"));
  EXPECT_EQ(count_of(rows, " pi_serial_plain "), std::size_t{runs});
  EXPECT_EQ(json::parse(read_file(path("report.json")))["summary"].size(),
            std::size_t{runs});
  const std::string csv = read_file(path("report.csv"));
  EXPECT_EQ(count_of(csv, "\n"), std::size_t{runs} + 1);
}

// A program whose helpers leave its process group and its session: they
// end with the run, down to a helper's own helper.
TEST_F(HostileInput, HelpersThatLeaveTheGroupEndWithTheRun) {
  const std::string pids = path("pids");
  const auto run =
      run_compare(sweep_args({"--quiet"}),
                  {{"FAKE_FAULT", "escape"}, {"FAKE_PID_FILE", pids}});
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  std::ifstream listed(pids);
  std::vector<pid_t> helpers;
  for (pid_t pid = 0; listed >> pid;) helpers.push_back(pid);
  // Two runs, two helpers each, and the second's own: up to six.
  EXPECT_GE(helpers.size(), 4U);
  for (const pid_t pid : helpers) {
    errno = 0;
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << pid << " still runs";
  }
}

// pi_compare killed at any moment of an export: what has a name is whole
// (the old file, or a finished one), and the next export to the folder
// leaves no temporary behind.
TEST_F(HostileInput, AKillDuringAnExportLeavesNothingPartialUnderAName) {
  ASSERT_EQ(run_compare({"--bin-dir", pi_test::locations::fake_bin_dir,
                         "--threads", "1,2", "--runs", "40", "--warmup", "0",
                         "--quiet", "--json", path("big.json")})
                .exit_status,
            std::optional<int>(0));
  write_file(path("out.json"), "{}\n");
  const std::string kill_after = R"(
"$@" & pid=$!
sleep "$DELAY"
kill -KILL $pid
wait $pid
exit 0)";
  for (const char* delay : {"0", "0.01", "0.02", "0.04", "0.08"}) {
    SCOPED_TRACE(delay);
    pi_compare::child_options options;
    options.args = {
        "-c",     kill_after,       "bash",   pi_test::locations::pi_compare,
        "report", path("big.json"), "--json", path("out.json"),
        "--csv",  path("out.csv"),  "--quiet"};
    options.env = {{"DELAY", delay}};
    options.timeout_seconds = 120.0;
    pi_compare::run_child("/bin/bash", options);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".out.json.", 0) == 0 || name == "out.json") {
        EXPECT_FALSE(
            json::parse(read_file(entry.path().string()), nullptr, false)
                .is_discarded())
            << name << " is partial";
      }
    }
  }
  const auto last = run_compare(
      {"report", path("big.json"), "--json", path("out.json"), "--quiet"});
  ASSERT_EQ(last.exit_status, std::optional<int>(0)) << last.err;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name.rfind(".out.json.", 0), 0U) << name << " was left behind";
  }
}

// One folder is one build, however it is spelled; and a variable's name is
// checked alike for --env and --vary.
TEST_F(HostileInput, OneFolderUnderManySpellingsAndBadNamesAreRefused) {
  const std::string fake = pi_test::locations::fake_bin_dir;
  fs::create_directory_symlink(fake, path("link"));
  const std::string relative = fs::relative(fake, fs::current_path()).string();
  struct usage_case {
    std::vector<std::string> args;
    const char* problem;
  };
  const std::string twice = "both name one directory, however spelled";
  const usage_case cases[] = {
      {{"--bin-dir", "a=" + fake, "--bin-dir",
        "b=" + fake + "/../" + fs::path(fake).filename().string()},
       twice.c_str()},
      {{"--bin-dir", "a=" + fake, "--bin-dir", "b=" + relative}, twice.c_str()},
      {{"--bin-dir", "a=" + fake, "--bin-dir", "b=/" + fake + "/./"},
       twice.c_str()},
      {{"--bin-dir", "a=" + relative, "--bin-dir", "b=./" + relative + "//"},
       twice.c_str()},
      {{"--bin-dir", "a=" + fake, "--bin-dir", "b=" + path("link")},
       twice.c_str()},
      {{"--bin-dir", fake, "--env", "A B=1"},
       "--env 'A B=1': 'A B' is not an environment variable name"},
      {{"--bin-dir", fake, "--env", "A\nB=1"},
       "--env 'A\\x0AB=1': 'A\\x0AB' is not an environment variable name"},
      {{"--bin-dir", fake, "--env", "1A=1"},
       "--env '1A=1': '1A' is not an environment variable name"},
      {{"--bin-dir", fake, "--vary", "1A=1"},
       "--vary '1A=1': '1A' is not an environment variable name"},
      {{"--bin-dir", fake, "--env", "=1"},
       "--env '=1': the variable name before '=' is empty"},
      {{"--bin-dir", fake, "--vary", "=1"},
       "--vary '=1': the variable name before '=' is empty"},
  };
  for (const usage_case& c : cases) {
    const auto run = run_compare(c.args, {{"FAKE_FAULT", "hang"}});
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.problem;
    EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
  }
}

// Every option that changes nothing in the command given is a usage error.
TEST_F(HostileInput, OptionsThatChangeNothingAreUsageErrors) {
  ASSERT_EQ(run_compare(sweep_args({"--json", path("a.json")})).exit_status,
            std::optional<int>(0));
  struct idle_case {
    std::vector<std::string> args;
    const char* problem;
  };
  const idle_case cases[] = {
      {sweep_args({"--threshold", "10"}), "--threshold needs --baseline"},
      {sweep_args({"--label", "mine"}), "--label needs --json or --baseline"},
      {sweep_args({"--unbound", "--env", "OMP_PROC_BIND=true"}),
       "--unbound changes nothing: OMP_PROC_BIND=true places the threads"},
      {{"report", path("a.json"), path("a.json"), "--threshold", "10"},
       "--threshold needs --reference"},
      {{"report", path("a.json"), "--reference"},
       "--reference needs a second file"},
  };
  for (const idle_case& c : cases) {
    const auto run = run_compare(c.args, {{"FAKE_FAULT", "hang"}});
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.problem;
    EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
  }
}

// What the terminal shows: shown text escaped, bidirectional controls
// included; a label with a line break the same in the CSV as in the JSON;
// an empty argument that names itself; Ctrl-C while a baseline is waited
// for.
TEST_F(HostileInput, TextIsShownEscapedAndCtrlCEndsTheWaitForABaseline) {
  // Made at run time: a literal holding them would itself mislead.
  const std::string override_mark = "\xe2\x80" + std::string(1, '\xae');
  const std::string isolate_mark = "\xe2\x81" + std::string(1, '\xa6');
  const std::string flipped =
      "X=" + override_mark + "right-to-left" + isolate_mark;
  const auto shown =
      run_compare(sweep_args({"--vary", flipped, "--vary", "X=a\nb", "--json",
                              path("a.json"), "--csv", path("a.csv")}));
  ASSERT_EQ(shown.exit_status, std::optional<int>(0)) << shown.err;
  EXPECT_NE(shown.out.find("X=\\u202Eright-to-left\\u2066"), std::string::npos)
      << shown.out;
  EXPECT_EQ(shown.out.find(override_mark), std::string::npos);
  const json saved = json::parse(read_file(path("a.json")));
  const std::string label = saved["sweep"]["configurations"][1]["label"];
  EXPECT_EQ(label, "X='a\nb'");
  EXPECT_NE(read_file(path("a.csv")).find(",\"" + label + "\",pi_serial,"),
            std::string::npos)
      << read_file(path("a.csv"));

  const auto empty = run_compare({"--runs", "1", ""});
  EXPECT_EQ(empty.exit_status, std::optional<int>(2));
  EXPECT_NE(empty.err.find("unexpected argument '' (an empty argument)"),
            std::string::npos)
      << empty.err;

  ASSERT_EQ(mkfifo(path("fifo.json").c_str(), 0600), 0);
  // Job control, so that the background pi_compare takes SIGINT as a
  // terminal's Ctrl-C would give it; sent once its handlers are in place.
  const auto interrupted =
      run_in_shell(R"(
set -m
"$@" & pid=$!
until caught=$(awk '/^SigCgt/ {print $2}' /proc/$pid/status 2>/dev/null) &&
      (( 0x$caught & 2 )); do sleep 0.01; done
kill -INT $pid
wait $pid)",
                   sweep_args({"--baseline", path("fifo.json")}), dir_);
  EXPECT_EQ(interrupted.exit_status, std::optional<int>(128 + SIGINT))
      << interrupted.err;
}

// What pi_compare draws on a terminal 20 columns wide, or 200 until the
// fourth line, then 20; where the narrowing came in the text.
struct drawn_text {
  std::string text;
  std::size_t narrowed_at = 0;
  int status = -1;
};

drawn_text draw_on_a_terminal(bool narrowed_later) {
  drawn_text drawn;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = narrowed_later ? 200 : 20;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) return drawn;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(pi_test::locations::pi_compare, pi_test::locations::pi_compare,
          "--bin-dir", pi_test::locations::fake_bin_dir, "--threads", "1,2",
          "--runs", "12", "--warmup", "0", "--vary", "LONG_NAME=a", "--vary",
          "LONG_NAME=b", nullptr);
    _exit(127);
  }
  bool narrowed = !narrowed_later;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(terminal, buffer.data(), buffer.size());
    if (got <= 0) break;  // EIO once the program is gone
    drawn.text.append(buffer.data(), static_cast<std::size_t>(got));
    if (!narrowed && count_of(drawn.text, "\r") >= 4) {
      size.ws_col = 20;
      ioctl(terminal, TIOCSWINSZ, &size);
      drawn.narrowed_at = drawn.text.size();
      narrowed = true;
    }
  }
  close(terminal);
  waitpid(pid, &drawn.status, 0);
  return drawn;
}

// The progress lines ("\r\x1b[K" and the line) of what was drawn.
std::vector<std::string> progress_lines(const std::string& drawn) {
  std::vector<std::string> lines;
  for (std::size_t at = drawn.find("\r\x1b[K"); at != std::string::npos;
       at = drawn.find("\r\x1b[K", at + 1)) {
    const std::size_t start = at + 4;
    const std::size_t end =
        std::min(drawn.find_first_of("\r\n", start), drawn.size());
    if (end > start) lines.push_back(drawn.substr(start, end - start));
  }
  return lines;
}

// The progress line on a terminal 20 columns wide never reaches its edge,
// and follows the terminal when it is made narrower: every line drawn
// after the narrowing, but one that may have been on its way, fits in 19
// columns.
TEST_F(HostileInput, ProgressLineNeverOutgrowsTheTerminal) {
  for (const bool narrowed_later : {false, true}) {
    SCOPED_TRACE(narrowed_later ? "narrowed during the sweep" : "narrow");
    const drawn_text drawn = draw_on_a_terminal(narrowed_later);
    EXPECT_TRUE(WIFEXITED(drawn.status) && WEXITSTATUS(drawn.status) == 0)
        << drawn.text;
    const std::vector<std::string> lines =
        progress_lines(drawn.text.substr(drawn.narrowed_at));
    ASSERT_GE(lines.size(), 10U) << drawn.text;
    for (std::size_t k = narrowed_later ? 1 : 0; k < lines.size(); ++k) {
      EXPECT_LE(lines[k].size(), 19U) << lines[k];
    }
  }
}

}  // namespace
