// Hostile machines, environments and programs: the fault named, nothing lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/scratch_folder.hpp"
#include "support/stand_in_folder.hpp"

namespace {

using pi_test::expect_no_stand_in_left;
using pi_test::expect_no_temporary_left;
using pi_test::read_file;
using pi_test::replaced;
using pi_test::stand_in_dir;
namespace fs = std::filesystem;

// Faults of the machine, the environment and the programs that pi_compare
// must survive with everything it collected exported, valid, and the fault
// named.
TEST(CompareHostile, EveryFaultIsNamedAndNothingCollectedIsLost) {
  // Laid out to read as a table, not to save padding.
  struct hostile_case {  // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* name;
    std::map<std::string, std::string> scripts;
    std::vector<std::string> args;  // besides --bin-dir, --json and --csv
    std::string shell;  // "" or a bash script running "$@", $STAND_INS set
    // With a shell script this is the script's status, so each script hands on that of pi_compare:
    // by exec, by wait $pid or by PIPESTATUS. The two SIGTERM rows expect 128 + 15 = 143.
    int exit_status;
    // Looked for in standard error once {dir} is filled in. An empty text is found at position 0,
    // so such a row passes whatever was printed.
    const char* message;                   // "" for none to look for
    // Also fixes the length of the CSV, which must have one line more than this. With nullopt
    // neither export is read and the check gets an empty object.
    std::optional<std::size_t> json_runs;  // nullopt: no JSON to read
    std::function<void(const std::string&, const nlohmann::json&,
                       const pi_compare::child_result&)>
        check;
    pi_compare::stdout_target out = pi_compare::stdout_target::captured;
    std::map<std::string, std::optional<std::string>> env = {};
  };
  const std::vector<std::string> one_run{"--programs", "pi_serial", "--threads",
                                         "1",          "--runs",    "1"};
  // Rows without a check of their own still need a callable, because calling an empty
  // std::function throws.
  auto no_check = [](const std::string&, const nlohmann::json&,
                     const pi_compare::child_result&) {};
  // Every run is a new process, so scripts that must know which run they are keep a number in
  // $here/count. Marker files (stalled, closed) order the steps between script and shell: the
  // signal is sent only once the chosen run has begun, which makes the number of finished runs
  // exact.
  const hostile_case cases[] = {
      {"not_utf8",
       {{"pi_serial", R"sh(
printf 'bad \xff\xfe \x1b[31m\xc2\x85\n'
printf 'err \xff\x1b]0;title\x07\n' >&2
exec "$fake/pi_serial")sh"}},
       {"--programs", "pi_serial,pi_partial_sums", "--threads", "1", "--runs",
        "1", "--markdown", "{dir}sweep.md", "--env", "OMP_ODD=\xfe\x1b"},
       "",
       1,
       "FAILED well-formed-report: pi_serial",
       2,
       [](const std::string& dir, const nlohmann::json& document,
          const pi_compare::child_result& run) {
         // The variable's value is not valid UTF-8, which nlohmann's dump rejects by default, yet
         // the variable must still be listed.
         EXPECT_EQ(
             document["machine"]["openmp_environment"].count("OMP_SCHEDULE"),
             1U);
         const std::string shown = run.out + run.err +
                                   read_file(dir + "sweep.md") +
                                   read_file(dir + "sweep.csv");
         // The bytes fe and ff never occur in valid UTF-8, and 1b and 07 start and end terminal
         // sequences, so finding one means that raw output got through.
         EXPECT_EQ(shown.find_first_of("\x1b\x07\xfe\xff"), std::string::npos)
             << shown;
       },
       pi_compare::stdout_target::captured,
       {{"OMP_SCHEDULE", "\xff\x1b"}}},
      {"stdout_closed",
       {},
       one_run,
       "",
       0,
       "",
       1,
       no_check,
       pi_compare::stdout_target::closed},
      {"sigterm",
       {{"pi_serial", R"sh(
n=$(( $(cat "$here/count" 2>/dev/null || echo 0) + 1 ))
echo $n > "$here/count"
(( n == 3 )) && { : > "$here/stalled"; exec sleep 60; }
exec "$fake/pi_serial")sh"}},
       {"--programs", "pi_serial", "--threads", "1", "--runs", "5",
        "--markdown", "{dir}sweep.md"},
       R"sh(
"$@" & pid=$!
while [ ! -e "$STAND_INS/stalled" ] && kill -0 $pid; do sleep 0.01; done
kill -TERM $pid; wait $pid)sh",
       128 + SIGTERM,
       "interrupted by SIGTERM after 2 of 5 runs",
       2,
       [](const std::string& dir, const nlohmann::json& document,
          const pi_compare::child_result&) {
         // The third run stalls, so two are complete when the signal comes, and the plan of five
         // must still be recorded.
         EXPECT_EQ(document["interrupted"], true);
         EXPECT_EQ(document["interruption_signal"], SIGTERM);
         EXPECT_EQ(document["sweep"]["planned_runs"], 5);
         EXPECT_NE(
             read_file(dir + "sweep.md").find("interrupted after 2 of 5 runs"),
             std::string::npos);
       }},
      {"sigterm_in_precision_round",
       {{"pi_serial", R"sh(
n=$(( $(cat "$here/count" 2>/dev/null || echo 0) + 1 ))
echo $n > "$here/count"
(( n == 8 )) && { : > "$here/stalled"; exec sleep 60; }
FAKE_FAULT=noisy exec "$fake/pi_serial")sh"}},
       {"--programs", "pi_serial", "--threads", "1", "--precision", "1",
        "--max-runs", "20"},
       R"sh(
"$@" & pid=$!
while [ ! -e "$STAND_INS/stalled" ] && kill -0 $pid; do sleep 0.01; done
kill -TERM $pid; wait $pid)sh",
       128 + SIGTERM,
       "interrupted by SIGTERM after 7 of 12 runs",
       7,
       [](const std::string&, const nlohmann::json& document,
          const pi_compare::child_result&) {
         EXPECT_EQ(document["interrupted"], true);
         // The eighth run stalls, so the summary must be made from the seven before it, though the
         // precision asked for was not reached.
         EXPECT_EQ(document["summary"][0]["kernel_seconds"]["count"], 7);
         EXPECT_EQ(document["summary"][0]["precision_reached"], false);
       }},
      {"file_size_limit",
       {},
       one_run,
       R"sh(echo old > "$STAND_INS/sweep.json"; ulimit -f 1; exec "$@")sh",
       1,
       "--json: cannot write {dir}sweep.json: File too large",
       std::nullopt,
       [](const std::string& dir, const nlohmann::json&,
          const pi_compare::child_result&) {
         // The shell wrote this content before lowering the file size limit. A failed export must
         // leave the earlier file whole, so writing over it in place would break this.
         EXPECT_EQ(read_file(dir + "sweep.json"), "old\n");
       }},
      {"gnuplot_fails",
       {{"gnuplot", R"sh(
target=${2#outfile = \"}; target=${target%\"}
printf '<svg' > "$target"; echo 'line 1: no' >&2; exit 1)sh"}},
       {"--programs", "pi_serial", "--threads", "1", "--runs", "1", "--plot",
        "{dir}sweep.svg"},
       R"sh(echo old > "$STAND_INS/sweep.svg"; exec "$@")sh",
       1,
       "--plot: gnuplot exited with status 1 drawing {dir}sweep.svg",
       1,
       [](const std::string& dir, const nlohmann::json&,
          const pi_compare::child_result&) {
         EXPECT_EQ(read_file(dir + "sweep.svg"), "old\n");
         EXPECT_FALSE(fs::exists(dir + "sweep.svg.gp"));
       },
       pi_compare::stdout_target::captured,
       {{"PATH", "{dir}:/usr/bin:/bin"}}},
      {"stdout_full",
       {},
       one_run,
       "",
       1,
       "pi_compare: cannot write standard output: No space left on device",
       1,
       no_check,
       pi_compare::stdout_target::dev_full},
      {"stdout_pipe_closed",
       {{"pi_serial", R"sh(
while [ ! -e "$here/closed" ]; do sleep 0.01; done
exec "$fake/pi_serial")sh"}},
       one_run,
       R"sh(
"$@" | { exec 0<&-; : > "$STAND_INS/closed"; }
exit "${PIPESTATUS[0]}")sh",
       1,
       "pi_compare: cannot write standard output: Broken pipe",
       1,
       no_check},
      {"failed_after_report",
       {{"pi_serial", R"sh(
n=$(( $(cat "$here/count" 2>/dev/null || echo 0) + 1 ))
echo $n > "$here/count"
(( n % 2 == 1 )) && exec "$fake/pi_serial"
"$fake/pi_serial" | sed 's/0\.0142/     9/'; exit 3)sh"}},
       {"--programs", "pi_serial", "--threads", "1", "--runs", "4",
        "--markdown", "{dir}sweep.md"},
       "",
       1,
       "FAILED exit-status: pi_serial",
       4,
       [](const std::string& dir, const nlohmann::json& document,
          const pi_compare::child_result&) {
         const auto& cell = document["summary"][0];
         // Odd runs succeed and even ones exit with 3 after a full report, so of four runs the
         // second and fourth are left out.
         EXPECT_EQ(cell["left_out"], 2);
         EXPECT_EQ(cell["kernel_seconds"]["count"], 2);
         // The failed runs report 9 in place of 0.0142, so a single one let into the statistics
         // would change the maximum.
         EXPECT_EQ(cell["kernel_seconds"]["max"], 0.0142);
         // The compact Markdown marks the cell; the count is the JSON's.
         const std::string markdown = read_file(dir + "sweep.md");
         EXPECT_NE(markdown.find("| 14.2 ms (no CI)! |"), std::string::npos)
             << markdown;
         EXPECT_NE(markdown.find("! some of the cell's runs failed"),
                   std::string::npos);
       }},
      {"few_descriptors",
       {},
       one_run,
       R"sh(ulimit -n 7; exec "$@")sh",
       1,
       "Too many open files",
       0,
       [](const std::string&, const nlohmann::json& document,
          const pi_compare::child_result&) {
         // No run could be started, yet the JSON is still written, with the reason in it, and the
         // CSV has its header alone.
         EXPECT_NE(
             document["error"].get<std::string>().find("Too many open files"),
             std::string::npos);
       }},
  };
  for (const hostile_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no count or marker file carries over from the one
    // before.
    const pi_test::scratch_folder folder;
    const std::string dir = stand_in_dir(folder, c.scripts);
    // Without warm-up runs the number given to --runs is the number exported, which the counts in
    // the table rely on.
    std::vector<std::string> args{
        "--bin-dir",        dir,     "--warmup",       "0", "--json",
        dir + "sweep.json", "--csv", dir + "sweep.csv"};
    for (const std::string& arg : c.args) args.push_back(replaced(arg, dir));
    pi_compare::child_options options;
    options.env = {{"STAND_INS", dir}};
    for (const auto& [name, value] : c.env) {
      options.env[name] = value ? std::optional(replaced(*value, dir)) : value;
    }
    options.timeout_seconds = 120.0;
    options.out = c.out;
    std::string program = pi_test::locations::pi_compare;
    if (!c.shell.empty()) {
      // After -c and the script, bash takes the next word as $0, so "$@" starts at the program and
      // goes on with the arguments appended below.
      options.args = {"-c", c.shell, "bash", program};
      program = "/bin/bash";
    }
    options.args.insert(options.args.end(), args.begin(), args.end());
    const auto run = pi_compare::run_child(program, options);

    EXPECT_EQ(run.exit_status, std::optional<int>(c.exit_status)) << run.err;
    EXPECT_NE(run.err.find(replaced(c.message, dir)), std::string::npos)
        << run.err;
    // An empty object is not a discarded value, so the case's check still runs when there is no
    // JSON to read.
    nlohmann::json document = nlohmann::json::object();
    if (c.json_runs) {
      // The false turns exceptions off: broken JSON comes back as a discarded value, and the
      // remaining cases still run.
      document =
          nlohmann::json::parse(read_file(dir + "sweep.json"), nullptr, false);
      const std::string csv = read_file(dir + "sweep.csv");
      // The header and one line for each run: two runs give three newlines. A line break let
      // through into a field would also fail here.
      EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'),
                static_cast<long>(*c.json_runs + 1))
          << csv;
    }
    // Indexing a discarded value throws, so the check is skipped and the failure recorded instead.
    if (document.is_discarded()) {
      ADD_FAILURE() << "the JSON export is not valid JSON";
    } else {
      if (c.json_runs) {
        EXPECT_EQ(document["schema_version"], 3);
        EXPECT_EQ(document["runs"].size(), *c.json_runs);
      }
      c.check(dir, document, run);
    }
    // Reached by every case, also after a signal or a failed export, when leftovers are most
    // likely.
    expect_no_stand_in_left(dir);
    expect_no_temporary_left(dir);
  }
}

}  // namespace
