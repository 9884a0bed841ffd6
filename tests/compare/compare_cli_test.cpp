// pi_compare run as a user runs it: usage errors, invariants broken by
// stand-in programs, a hung program, hostile conditions that must lose
// nothing, and one real sweep with every export.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "model/affinity.hpp"
#include "support/cpu_core.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::read_file;
using pi_test::run_compare;

// Three checks work together for each row: the exit status is 2, the named fragment is somewhere
// in stderr, and stdout is empty. The fragment is matched as a substring, so the wording around it
// may change freely, but the option and the offending value have to stay in the message.
TEST(CompareUsage, BadInputExitsTwoWithOneClearLine) {
  struct usage_case {
    std::vector<std::string> args;
    const char* message;
  };
  // Adjacent string literals are joined at compile time, so FAKE_BIN_DIR has to be a macro that
  // expands to a literal. The result is one argument of the form --bin-dir=FOLDER, which also
  // exercises the joined spelling; most other tests pass option and value as two arguments.
  const std::string fake = "--bin-dir=" FAKE_BIN_DIR;
  const usage_case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--threads", "0"}, "--threads '0'"},
      {{"--threads", "abc"}, "--threads 'abc'"},
      {{"--runs", "0"}, "--runs"},
      {{"--programs", "pi_fast"}, "unknown program 'pi_fast'"},
      {{"--env", "NOVALUE"}, "expected NAME=VALUE"},
      {{"--bin-dir", "/nonexistent"},
       "pi_serial_plain not found in /nonexistent"},
      {{fake, "--json", "/nonexistent/sweep.json"},
       "cannot write /nonexistent/sweep.json"},
      {{fake, "--plot", "sweep.pdf"}, "must end in .svg or .png"},
  };
  for (const usage_case& c : cases) {
    const auto run = run_compare(c.args);
    // The status is an optional, and an empty one does not equal an optional holding 2. A run that
    // yields no exit status therefore fails this check without anything being dereferenced.
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
}

TEST(CompareUsage, PlotWithoutGnuplotNamesThePackage) {
  const auto run =
      run_compare({"--bin-dir", FAKE_BIN_DIR, "--plot", "sweep.svg"},
                  {{"PATH", "/nonexistent"}});
  EXPECT_EQ(run.exit_status, std::optional<int>(2));
  EXPECT_NE(run.err.find("gnuplot-nox"), std::string::npos) << run.err;
}

TEST(CompareUsage, HelpAndVersionExitZero) {
  const auto help = run_compare({"--help"});
  EXPECT_EQ(help.exit_status, std::optional<int>(0));
  EXPECT_NE(help.out.find("--threads"), std::string::npos);
  const auto version = run_compare({"--version"});
  EXPECT_EQ(version.exit_status, std::optional<int>(0));
  // Searching backwards from position 0 can match at position 0 alone, so rfind(text, 0) == 0 is a
  // test for "starts with". A plain find would also accept the name further along in the output.
  EXPECT_EQ(version.out.rfind("pi_compare ", 0), 0U) << version.out;
}

// Each fault makes one stand-in program break one invariant.
TEST(CompareInvariants, EachBrokenInvariantIsNamedAndFailsTheSweep) {
  struct fault_case {
    const char* fault;
    const char* invariant;
  };
  const fault_case cases[] = {
      {"exit-status", "exit-status"},
      {"report", "well-formed-report"},
      {"greeting", "greeting-per-thread"},
      {"serial-value", "serial-value-fixed"},
      {"team-of-one", "team-of-one-serial"},
      {"steady", "two-thread-partial-sums-steady"},
      {"near-pi", "within-1e-12-of-pi"},
  };
  for (const fault_case& c : cases) {
    // Team sizes 1 and 2 are both asked for because the table holds an invariant about a team of
    // one as well as one about two threads. Warm-up is switched off and --quiet given, so what is
    // left to look at is the eight runs of each cell and the failures on stderr.
    const auto run =
        run_compare({"--bin-dir", FAKE_BIN_DIR, "--threads", "1,2", "--runs",
                     "8", "--warmup", "0", "--quiet", "--env",
                     std::string("FAKE_FAULT=") + c.fault});
    // Status 1 means that the sweep ran and something in it failed, while a rejected command line
    // gives 2. Keeping the two apart here shows that the fault was found in the programs'
    // behaviour and not in the arguments.
    EXPECT_EQ(run.exit_status, std::optional<int>(1)) << c.fault;
    EXPECT_NE(run.err.find(std::string("FAILED ") + c.invariant),
              std::string::npos)
        << c.fault << ":\n"
        << run.err;
  }
  const auto clean = run_compare({"--bin-dir", FAKE_BIN_DIR, "--threads", "1,2",
                                  "--runs", "2", "--quiet"});
  EXPECT_EQ(clean.exit_status, std::optional<int>(0)) << clean.err;
  EXPECT_EQ(clean.err, "");
}

TEST(CompareInvariants, HungProgramIsKilledAtTheTimeoutAndTheRestKept) {
  const pi_test::scratch_folder scratch;
  const std::string json = scratch.file("hung.json");
  // One team size, one run and no warm-up give one run for each of the four programs. The limit of
  // half a second is what ends the hanging one, so the test's duration depends on it.
  const auto run =
      run_compare({"--bin-dir", FAKE_BIN_DIR, "--threads", "1", "--runs", "1",
                   "--warmup", "0", "--quiet", "--timeout", "0.5", "--json",
                   json, "--env", "FAKE_FAULT=hang"});
  EXPECT_EQ(run.exit_status, std::optional<int>(1));
  EXPECT_NE(run.err.find("FAILED finished-in-time: pi_locked_terms"),
            std::string::npos)
      << run.err;
  const auto document = nlohmann::json::parse(read_file(json));
  // Four programs times one team times one run is 4. The killed run is thus recorded beside the
  // others, and the sweep went on after it instead of stopping. The size is asserted first because
  // the loop and the count of timeouts below rest on it.
  ASSERT_EQ(document["runs"].size(), 4U);
  int timed_out = 0;
  for (const auto& entry : document["runs"]) {
    timed_out += entry["timed_out"].get<bool>() ? 1 : 0;
    // A run that finished must have a parsed report, which shows that the kill did not cost its
    // neighbours their results. Nothing is demanded of the report of the run that was killed.
    if (!entry["timed_out"].get<bool>()) {
      EXPECT_FALSE(entry["report"].is_null());
    }
  }
  EXPECT_EQ(timed_out, 1);
}

namespace fs = std::filesystem;

std::string replaced(std::string text, const std::string& dir) {
  // The search resumes behind the inserted text, so a folder name that itself held "{dir}" could
  // not make the loop endless. With dir "/t/", "{dir}a:{dir}" first becomes "/t/a:{dir}", the
  // search goes on from index 3, and the result is "/t/a:/t/". A text without the mark comes back
  // unchanged.
  for (std::size_t at = text.find("{dir}"); at != std::string::npos;
       at = text.find("{dir}", at + dir.size())) {
    // The 5 is the length of "{dir}" and has to follow if the mark is ever renamed.
    text.replace(at, 5, dir);
  }
  return text;
}

// The stand-ins of one test, in its scratch folder; the path returned ends
// in a slash. Each of the four programs records its process id and then
// runs as the shared stand-in does, unless the test gives it (or another
// program, such as gnuplot) a script of its own. Scripts see $here (this
// folder) and $fake (the shared stand-ins).
std::string stand_in_dir(const pi_test::scratch_folder& folder,
                         const std::map<std::string, std::string>& scripts) {
  // Because the path ends in a slash, callers append bare file names to it, as in dir + "pids".
  // Dropping the slash would silently put those files beside the folder instead of in it.
  std::string dir = folder.file("");
  auto write_script = [&](const std::string& program, const std::string& body) {
    std::ofstream file(dir + program);
    file << "#!/usr/bin/env bash\nset -u\nhere='" << dir
         << "'\nfake='" FAKE_BIN_DIR "'\necho $$ >> \"$here/pids\"\n"
         << body << "\n";
    // Closing writes the buffered text out before the mode changes. A file made by ofstream has no
    // execute permission, so the permissions call is what allows pi_compare to start the script.
    file.close();
    fs::permissions(dir + program, fs::perms::owner_all);
  };
  for (const char* program :
       {"pi_serial_plain", "pi_serial", "pi_partial_sums", "pi_locked_terms"}) {
    // Programs the test scripts itself are skipped here and written by the last loop, which also
    // covers names outside these four. Writing the default as well would merely be overwritten.
    if (scripts.count(program) == 0) {
      write_script(program,
                   std::string(R"(exec "$fake/)") + program + R"(" "$@")");
    }
  }
  for (const auto& [program, body] : scripts) write_script(program, body);
  return dir;
}

// Every stand-in that started has ended, reaped: none was left running.
void expect_no_stand_in_left(const std::string& dir) {
  std::ifstream pids(dir + "pids");
  for (pid_t pid = 0; pids >> pid;) {
    errno = 0;
    // Signal 0 delivers nothing and just tests whether the process exists. A zombie still exists,
    // so ESRCH also requires that somebody has waited for it. Any other error, such as a lack of
    // permission, counts as still being there.
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH)
        << "stand-in " << pid << " is still there";
  }
}

// Temporaries are hidden files beside their targets.
void expect_no_temporary_left(const std::string& dir) {
  // The iterator leaves out "." and "..", so a leading dot belongs to a real file. It does not
  // descend into subfolders; the exports of these tests sit directly in the folder.
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_NE(entry.path().filename().string().front(), '.')
        << entry.path() << " was left behind";
  }
}

// Faults of the machine, the environment and the programs that pi_compare
// must survive with everything it collected exported, valid, and the fault
// named.
TEST(CompareHostile, EveryFaultIsNamedAndNothingCollectedIsLost) {
  // Laid out to read as a table, not to save padding.
  struct hostile_case {  // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* name;
    // Maps a program name to the body of its bash script, as stand_in_dir expects. Names outside
    // the four programs are allowed: gnuplot is replaced in this way.
    std::map<std::string, std::string> scripts;
    std::vector<std::string> args;  // besides --bin-dir, --json and --csv
    std::string shell;  // "" or a bash script running "$@", $STAND_INS set
    // The status of whatever was started: pi_compare itself, or the bash script when shell is set.
    // A script therefore has to hand on the status of pi_compare, by exec, wait or PIPESTATUS.
    int exit_status;
    const char* message;                   // "" for none to look for
    std::optional<std::size_t> json_runs;  // nullopt: no JSON to read
    // Called last with the folder (ending in a slash), the parsed JSON export and the finished
    // child. When json_runs is nullopt the document is an empty object, so such a row must not
    // look anything up in it.
    std::function<void(const std::string&, const nlohmann::json&,
                       const pi_compare::child_result&)>
        check;
    // This member and env have defaults and stand last, so rows may leave them out. The rows are
    // filled by position: a new member placed earlier would shift the values of all of them.
    pi_compare::stdout_target out = pi_compare::stdout_target::captured;
    // Values may contain {dir}, which is filled in before the run; a nullopt is handed on as it
    // is.
    std::map<std::string, std::optional<std::string>> env = {};
  };
  // Together with the --warmup 0 that the loop adds, this is a sweep of exactly one run, hence the
  // 1 under json_runs in the rows that use it and complete their sweep.
  const std::vector<std::string> one_run{"--programs", "pi_serial", "--threads",
                                         "1",          "--runs",    "1"};
  auto no_check = [](const std::string&, const nlohmann::json&,
                     const pi_compare::child_result&) {};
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
         // The value given to OMP_SCHEDULE in this row is not valid UTF-8. The variable must still
         // be listed in the export, and the export must still parse, so the value can be neither
         // dropped with its name nor copied raw.
         EXPECT_EQ(
             document["machine"]["openmp_environment"].count("OMP_SCHEDULE"),
             1U);
         const std::string shown = run.out + run.err +
                                   read_file(dir + "sweep.md") +
                                   read_file(dir + "sweep.csv");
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
         EXPECT_EQ(document["interrupted"], true);
         EXPECT_EQ(document["interruption_signal"], SIGTERM);
         // The plan stays at 5 although 2 runs were made, so a reader of the JSON can tell how
         // much of the sweep is missing.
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
         // The eighth start stalls, so seven runs are complete: the six of the first plan and one
         // of the next round. That round had raised the plan from 6 to 12, which is where "7 of
         // 12" comes from although --max-runs allows 20. All seven finished runs enter the
         // statistics.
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
         // The limit of one block makes the new export fail part of the way through. The old file
         // must survive byte for byte, which rules out opening the target itself for writing. As
         // it holds "old" and not JSON, this row sets json_runs to nullopt.
         EXPECT_EQ(read_file(dir + "sweep.json"), "old\n");
       }},
      {"gnuplot_fails",
       {{"gnuplot", R"sh(
target=${2#outfile = \'}; target=${target%\'}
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
         // Starts 1 and 3 succeed; starts 2 and 4 print a full report and then exit with 3. A
         // report from a failed run does not count, so two runs are left out and two remain.
         EXPECT_EQ(cell["left_out"], 2);
         EXPECT_EQ(cell["kernel_seconds"]["count"], 2);
         // The failing runs have their time of 0.0142 replaced by 9, padded to the same six
         // characters so that the report keeps its layout. Had one of them been counted, the
         // maximum would be 9.
         EXPECT_EQ(cell["kernel_seconds"]["max"], 0.0142);
         // The compact Markdown marks the cell; the count is the JSON's.
         const std::string markdown = read_file(dir + "sweep.md");
         // 0.0142 s is shown as 14.2 ms. Two counted runs are too few for an interval here, hence
         // "no CI", and the exclamation mark refers to the footnote checked next.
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
         // A limit of 7 leaves descriptors 0 to 6, too few for the run to start. Zero runs are
         // recorded, the CSV is its header line alone, and the reason has to be found in the JSON
         // itself and not just on stderr.
         EXPECT_NE(
             document["error"].get<std::string>().find("Too many open files"),
             std::string::npos);
       }},
  };
  for (const hostile_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case keeps the count, stalled and pids files of one from being seen
    // by the next. It has to live until the end of the loop body, since the checks there still
    // read from it.
    const pi_test::scratch_folder folder;
    const std::string dir = stand_in_dir(folder, c.scripts);
    // These options are common to all cases. A row's own arguments follow, with {dir} replaced,
    // which is possible only now because the folder did not exist when the table was written.
    std::vector<std::string> args{
        "--bin-dir",        dir,     "--warmup",       "0", "--json",
        dir + "sweep.json", "--csv", dir + "sweep.csv"};
    for (const std::string& arg : c.args) args.push_back(replaced(arg, dir));
    pi_compare::child_options options;
    // The row's shell scripts find the folder through this variable, since the table cannot name
    // it in advance.
    options.env = {{"STAND_INS", dir}};
    for (const auto& [name, value] : c.env) {
      options.env[name] = value ? std::optional(replaced(*value, dir)) : value;
    }
    // A generous bound, far above what a case takes, so that a pi_compare that hangs fails the
    // case instead of blocking the whole test run.
    options.timeout_seconds = 120.0;
    options.out = c.out;
    std::string program = PI_COMPARE;
    if (!c.shell.empty()) {
      // With bash -c, the word after the script becomes $0 and the rest become the positional
      // parameters. The extra "bash" fills $0, so that "$@" in the script is pi_compare followed
      // by its arguments; without it the program name would be swallowed.
      options.args = {"-c", c.shell, "bash", program};
      program = "/bin/bash";
    }
    options.args.insert(options.args.end(), args.begin(), args.end());
    const auto run = pi_compare::run_child(program, options);

    EXPECT_EQ(run.exit_status, std::optional<int>(c.exit_status)) << run.err;
    // An empty message is found at position 0 in any text, so rows with "" pass this check without
    // a special case.
    EXPECT_NE(run.err.find(replaced(c.message, dir)), std::string::npos)
        << run.err;
    // Starts as an empty object, so that check can be called in the rows that have no JSON to
    // read.
    nlohmann::json document = nlohmann::json::object();
    if (c.json_runs) {
      // The last argument switches exceptions off: broken JSON gives a discarded value instead of
      // throwing. The failure is then reported for this case, and the process and file checks
      // below, as well as the remaining cases, still run.
      document =
          nlohmann::json::parse(read_file(dir + "sweep.json"), nullptr, false);
      const std::string csv = read_file(dir + "sweep.csv");
      // One header line and one line for each run, so two runs give three line ends. The count
      // also fails if text from a program put a raw line break into a field.
      EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'),
                static_cast<long>(*c.json_runs + 1))
          << csv;
    }
    // A discarded value has nothing to look up, so the schema check and the row's own check are
    // skipped once the failure is recorded.
    if (document.is_discarded()) {
      ADD_FAILURE() << "the JSON export is not valid JSON";
    } else {
      if (c.json_runs) {
        EXPECT_EQ(document["schema_version"], 2);
        EXPECT_EQ(document["runs"].size(), *c.json_runs);
      }
      c.check(dir, document, run);
    }
    expect_no_stand_in_left(dir);
    expect_no_temporary_left(dir);
  }
}

// Every export path is checked, and named with its option, before a single
// program runs.
TEST(CompareUsage, ExportPathsAreCheckedBeforeAnyRun) {
  struct path_case {
    std::vector<std::string> args;
    const char* message;
  };
  const pi_test::scratch_folder folder;
  const std::string dir = stand_in_dir(folder, {});
  // Obstacles for the table below: a folder where the JSON should go, a folder where the plot's
  // helper script should go, and a plain file used as if it were a parent folder.
  fs::create_directories(dir + "taken.json");
  fs::create_directories(dir + "plot.svg.gp");
  std::ofstream(dir + "plain") << "a file, not a folder\n";
  // The first rows each name one unusable path, the later ones two exports that would overwrite
  // each other. "{dir}./same" and "{dir}same" differ as text but are one file, so comparing the
  // strings is not enough. The plot takes two paths, p.svg and p.svg.gp, and the second can
  // collide too.
  const path_case cases[] = {
      {{"--json", "{dir}taken.json"},
       "--json: cannot write {dir}taken.json: it is a directory"},
      {{"--plot", "{dir}plot.svg"},
       "--plot: cannot write {dir}plot.svg.gp (the plot's gnuplot script): it "
       "is a directory"},
      {{"--csv", "/proc/sweep.csv"}, "--csv: cannot write /proc/sweep.csv: "},
      {{"--json", "{dir}plain/x.json"},
       "--json: cannot write {dir}plain/x.json: {dir}plain is not a "
       "directory"},
      {{"--json", "{dir}same", "--csv", "{dir}./same"},
       "--json {dir}same and --csv {dir}./same name the same file"},
      {{"--json", "-", "--markdown", "-"},
       "--json and --markdown both write to standard output"},
      {{"--plot", "{dir}p.svg", "--json", "{dir}p.svg.gp"},
       "--json {dir}p.svg.gp and --plot {dir}p.svg.gp (the plot's gnuplot "
       "script) name the same file"},
  };
  for (const path_case& c : cases) {
    std::vector<std::string> args{"--bin-dir", dir};
    for (const std::string& arg : c.args) args.push_back(replaced(arg, dir));
    const auto run = run_compare(args);
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.message;
    EXPECT_NE(run.err.find(replaced(c.message, dir)), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
  EXPECT_FALSE(fs::exists(dir + "pids")) << "a program ran";
  expect_no_temporary_left(dir);
}

// The CPUs a process may run on, as /proc writes them ("0-3,8").
std::string allowed_cpus_of(const std::string& process) {
  std::ifstream status("/proc/" + process + "/status");
  const std::string key = "Cpus_allowed_list:";
  for (std::string line; std::getline(status, line);) {
    // A prefix test: rfind from position 0 cannot match further along the line. An unreadable file
    // or a missing key falls through to the empty string at the end.
    if (line.rfind(key, 0) == 0) {
      // The value follows the key after a tab. getline has already removed the line end, which is
      // why the callers add "\n" before comparing with a program's output.
      const std::size_t start = line.find_first_not_of(" \t", key.size());
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return "";
}

// The CPUs of such a list that share the first one's core, written alike.
std::string first_core_of(const std::string& list) {
  std::vector<int> cpus;
  std::stringstream ranges(list);
  for (std::string range; std::getline(ranges, range, ',');) {
    // Without a dash, find gives npos, substr(0, npos) is the whole piece, and low and high are
    // the same. "0-3,8" is thus split into "0-3" and "8" and yields 0, 1, 2, 3 and 8.
    const std::size_t dash = range.find('-');
    const int low = std::stoi(range.substr(0, dash));
    const int high =
        dash == std::string::npos ? low : std::stoi(range.substr(dash + 1));
    for (int cpu = low; cpu <= high; ++cpu) cpus.push_back(cpu);
  }
  std::vector<int> same;
  for (const int cpu : cpus) {
    // The core of the first listed CPU is the reference, so the first CPU is in the result too.
    // front() is reached only inside the loop, hence not for an empty list, which gives an empty
    // selection.
    if (pi_test::core_name(cpu) == pi_test::core_name(cpus.front())) {
      same.push_back(cpu);
    }
  }
  return pi_compare::cpu_list_text(same);
}

// Threads are bound unless the environment places them; either way the
// table's heading, the JSON and the programs' environment agree.
TEST(CompareEnvironment, PlacementIsChosenOnlyWhenNobodySetOne) {
  struct placement_case {
    std::vector<std::string> extra;
    const char* chosen_by;
    const char* heading;
    const char* seen;  // what the stand-in found in its environment
  };
  // One row for each origin of the placement: the tool's own, one that comes from the user's
  // environment, and none at all. In the second row the user sets just OMP_PROC_BIND, and
  // OMP_PLACES must then stay unset: the tool does not complete a placement it did not choose.
  const placement_case cases[] = {
      {{},
       "tool",
       "threads bound by pi_compare (OMP_PROC_BIND=close OMP_PLACES=cores; "
       "pi_serial_plain on the first core)",
       "OMP_PROC_BIND=close OMP_PLACES=cores"},
      {{"--env", "OMP_PROC_BIND=false"},
       "user",
       "threads placed as the environment says (OMP_PROC_BIND=false)",
       "OMP_PROC_BIND=false OMP_PLACES=(unset)"},
      {{"--unbound"},
       "unbound",
       "threads unbound (--unbound)",
       "OMP_PROC_BIND=(unset) OMP_PLACES=(unset)"},
  };
  const pi_test::scratch_folder scratch;
  const std::string json = scratch.file("placement.json");
  for (const placement_case& c : cases) {
    std::vector<std::string> args{
        "--bin-dir", FAKE_BIN_DIR, "--threads", "2",
        "--runs",    "1",          "--warmup",  "0",
        "--json",    json,         "--env",     "FAKE_FAULT=placement-cpus"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // These variables would count as a placement made by the user. Left over from the shell that
    // runs the tests, they would turn the "tool" row into "user", so they are kept away from the
    // child and each row starts from the same state.
    const auto run = run_compare(args, {{"OMP_PROC_BIND", std::nullopt},
                                        {"OMP_PLACES", std::nullopt},
                                        {"GOMP_CPU_AFFINITY", std::nullopt},
                                        {"KMP_AFFINITY", std::nullopt}});
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    // The heading is wrapped to the table's width.
    std::string heading = run.out.substr(0, run.out.find("\n\n"));
    // The heading ends at the first blank line. Turning its line breaks into spaces lets the
    // expected sentence match wherever it was wrapped.
    std::replace(heading.begin(), heading.end(), '\n', ' ');
    EXPECT_NE(heading.find(c.heading), std::string::npos) << run.out;
    const auto document = nlohmann::json::parse(read_file(json));
    EXPECT_EQ(document["sweep"]["placement"]["chosen_by"], c.chosen_by);
    // The CPUs allowed to this test are what its children inherit. They are read at run time
    // because a container or a CI machine may allow only some of the machine's CPUs.
    const std::string inherited = allowed_cpus_of("self");
    for (const auto& entry : document["runs"]) {
      EXPECT_EQ(entry["placement"]["chosen_by"], c.chosen_by);
      const std::string err = entry["stderr"];
      const std::string seen = err.substr(0, err.find('\n'));
      EXPECT_EQ(seen, c.seen) << c.chosen_by;
      // The 5 is the length of "cpus ". What remains runs to the end of the text, including its
      // line break, so the comparisons below add "\n" to what they expect.
      const std::string cpus = err.substr(err.find("cpus ") + 5);
      // Only pi_compare's own placement binds the plain build, to the
      // first usable core, where the teams have their thread 0.
      if (entry["program"] == "pi_serial_plain" &&
          std::string(c.chosen_by) == "tool") {
        EXPECT_EQ(cpus, first_core_of(inherited) + "\n") << inherited;
      } else {
        // In all other cases the program must see the unchanged inherited list. This holds for the
        // OpenMP programs under the tool's placement too: they are placed through their variables,
        // not by narrowing the process's CPUs from outside.
        EXPECT_EQ(cpus, inherited + "\n") << entry["program"];
      }
    }
  }
}

// The environment read as the runtimes read it: OMP_DYNAMIC=0 is false, so
// a short team still fails; a thread limit caps the team and the cell says
// which team ran.
TEST(CompareEnvironment, TeamRulesFollowTheRuntimes) {
  // The greeting fault with two threads looks like a team that came up short. If OMP_DYNAMIC were
  // judged by being set and not by its value, the short team might be excused and the sweep would
  // pass.
  const auto short_team =
      run_compare({"--bin-dir", FAKE_BIN_DIR, "--programs", "pi_serial",
                   "--threads", "2", "--runs", "1", "--warmup", "0", "--quiet",
                   "--env", "OMP_DYNAMIC=0", "--env", "FAKE_FAULT=greeting"});
  EXPECT_EQ(short_team.exit_status, std::optional<int>(1));
  EXPECT_NE(short_team.err.find("FAILED greeting-per-thread"),
            std::string::npos)
      << short_team.err;

  const pi_test::scratch_folder scratch;
  const std::string markdown = scratch.file("capped.md");
  const auto capped = run_compare(
      {"--bin-dir", FAKE_BIN_DIR, "--threads", "1,2", "--runs", "1", "--warmup",
       "0", "--markdown", markdown, "--env", "OMP_THREAD_LIMIT=1"});
  // A capped team is not a failure: the sweep succeeds and stderr carries a note about the limit.
  EXPECT_EQ(capped.exit_status, std::optional<int>(0)) << capped.err;
  EXPECT_NE(capped.err.find("OMP_THREAD_LIMIT=1 caps every team at 1"),
            std::string::npos)
      << capped.err;
  // The cell for two threads must show the team that ran, 1, together with the size asked for. A
  // plain 2 would present a one-thread time as a two-thread one.
  EXPECT_NE(read_file(markdown).find("| pi_partial_sums | 1 (asked 2) |"),
            std::string::npos)
      << read_file(markdown);
}

// CPU/wall counts what the kernel charged to the whole process: two threads
// kept busy for the whole run read as two cores.
// The busy stand-in's own account: "busy wall START END", then the shell's
// `times` (user and system of itself, then of its reaped children, each as
// XmY.YYYs). Returns its CPU over its wall time, or 0 when it is not there.
double own_cpu_per_wall(const std::string& err) {
  std::istringstream lines(err);
  std::string word;
  double start = 0.0;
  double end = 0.0;
  // The conditions run in order, each reading the next word, so their order is the format. end <=
  // start also rejects a zero span, which keeps the division at the end from dividing by zero.
  if (!(lines >> word) || word != "busy" || !(lines >> word) ||
      word != "wall" || !(lines >> start >> end) || end <= start) {
    return 0.0;
  }
  double cpu = 0.0;
  // Reads up to four times. For a wall time from 10 to 12 and the times 0m0.010s, 0m0.000s,
  // 0m3.900s and 0m0.050s, the sum is 3.96 s, and 3.96 / 2 gives 1.98 busy cores.
  for (int k = 0; k < 4 && lines >> word; ++k) {
    const std::size_t m = word.find('m');
    if (m == std::string::npos) return 0.0;
    // stod stops at the first character that is not part of a number, so the trailing "s" needs no
    // removal. Minutes count 60 seconds each: 1m2.500s gives 62.5.
    cpu += 60.0 * std::stod(word.substr(0, m)) + std::stod(word.substr(m + 1));
  }
  return cpu / (end - start);
}

// CPU/wall counts what the kernel charged to the whole process: a stand-in
// that keeps two threads busy reports its own accounting, and the tool must
// arrive at the same figure from outside. The programs' clock() ratio (the
// stand-in prints a clock() of a microsecond) would not, nor would the main
// process alone (asleep), however few cores the load leaves the two threads.
TEST(CompareBusyCores, CpuPerWallCountsEveryBusyThread) {
  const pi_test::scratch_folder scratch;
  const std::string json = scratch.file("busy.json");
  const auto run =
      run_compare({"--bin-dir", FAKE_BIN_DIR, "--programs", "pi_partial_sums",
                   "--threads", "2", "--runs", "3", "--warmup", "0", "--quiet",
                   "--json", json, "--env", "FAKE_FAULT=busy"});
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const auto document = nlohmann::json::parse(read_file(json));
  std::vector<double> own;
  for (const auto& entry : document["runs"]) {
    const double reported = own_cpu_per_wall(entry["stderr"]);
    const double measured = (entry["user_seconds"].get<double>() +
                             entry["system_seconds"].get<double>()) /
                            entry["process_seconds"].get<double>();
    EXPECT_NEAR(measured, reported, 0.15 * reported);
    own.push_back(reported);
  }
  // After sorting, own[1] is the median of the three runs. The index relies on --runs 3 and has to
  // change with it.
  std::sort(own.begin(), own.end());
  // Even a machine loaded far beyond its cores gives the spinners this.
  EXPECT_GT(own[1], 0.05);
  ASSERT_EQ(document["summary"].size(), 1U);
  const double cpu_per_wall = document["summary"][0]["cpu_per_wall"];
  EXPECT_NEAR(cpu_per_wall, own[1], 0.15 * own[1]);
  EXPECT_LT(document["summary"][0]["clock_per_wall"].get<double>(), 0.01);
}

#ifdef PI_HAVE_GNUPLOT
// A panel with nothing to show is left out, and a sweep with no figure at
// all still draws, saying so.
TEST(ComparePlot, PanelsWithoutDataAreLeftOut) {
  struct panel_case {
    const char* programs;
    std::vector<const char*> drawn;
    std::vector<const char*> left_out;
  };
  // Each row checks titles that must appear and titles that must not. Without pi_serial_plain and
  // pi_locked_terms there is no figure at all; adding the plain build brings back the speedup
  // panel but not the one on critical entries. The message for an empty plot must disappear as
  // soon as one panel is drawn.
  const panel_case cases[] = {
      {"pi_serial,pi_partial_sums",
       {"No cell has a figure to draw"},
       {"Speedup over", "Cost of one critical entry"}},
      {"pi_serial_plain,pi_partial_sums",
       {"Speedup over"},
       {"Cost of one critical entry", "No cell has"}},
  };
  for (const panel_case& c : cases) {
    const pi_test::scratch_folder scratch;
    const std::string svg = scratch.file("partial_plot.svg");
    const auto run = run_compare({"--bin-dir", FAKE_BIN_DIR, "--programs",
                                  c.programs, "--threads", "1,2", "--runs", "1",
                                  "--warmup", "0", "--quiet", "--plot", svg});
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    // An SVG is text, so the titles can be searched for directly, provided that gnuplot writes
    // them as text and in one piece.
    const std::string drawn = read_file(svg);
    for (const char* title : c.drawn) {
      EXPECT_NE(drawn.find(title), std::string::npos) << c.programs << title;
    }
    for (const char* title : c.left_out) {
      EXPECT_EQ(drawn.find(title), std::string::npos) << c.programs << title;
    }
  }
}
#endif

TEST(CompareEndToEnd, RealSweepExportsEveryRunAndCell) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  // Few runs: under the thread sanitizer on two cores each per-term run
  // takes seconds.
  std::vector<std::string> args{"--threads", "1,2",    "--runs",
                                "1",         "--seed", "7"};
  for (const char* kind : {"json", "csv", "markdown"}) {
    // The option name doubles as the file extension, giving sweep.json, sweep.csv and
    // sweep.markdown. The Markdown file is therefore read back below under that long extension and
    // not as .md.
    args.insert(args.end(), {std::string("--") + kind, dir + "sweep." + kind});
  }
#ifdef PI_HAVE_GNUPLOT
  args.insert(args.end(), {"--plot", dir + "sweep.svg"});
#endif
  const auto run = run_compare(args);
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  EXPECT_NE(run.out.find("seed 7"), std::string::npos) << run.out;

  // Programs, teams, warm-up and run; where the runtime can count, one
  // counting run more for each cell built with OpenMP.
  const std::size_t runs_expected = std::size_t{4} * 2 * (1 + 1);
#ifdef PI_COUNTS_CRITICAL
  // Three programs are built with OpenMP, each at two team sizes, which makes 6 counting runs on
  // top of the 16 others, 22 in all. pi_serial_plain has none.
  const std::size_t counting_runs = std::size_t{3} * 2;
#else
  const std::size_t counting_runs = 0;
#endif
  const auto document = nlohmann::json::parse(read_file(dir + "sweep.json"));
  EXPECT_EQ(document["schema_version"], 2);
  EXPECT_EQ(document["sweep"]["seed"], 7);
  ASSERT_EQ(document["runs"].size(), runs_expected + counting_runs);
  std::size_t counted = 0;
  for (const auto& entry : document["runs"]) {
    EXPECT_EQ(entry["exit_status"], 0);
    EXPECT_FALSE(entry["report"].is_null());
    // A null marks a run that did not count critical entries. Skipping it leaves the counting
    // runs, whose number is compared after the loop, so that a sweep which counted nothing cannot
    // pass unnoticed.
    if (entry["critical_entries"].is_null()) continue;
    ++counted;
    const std::string program = entry["program"];
    const int team = entry["team"];
    // pi_locked_terms enters the critical section once for each of its 10,000,000 terms whatever
    // the team, pi_partial_sums once for each thread, and pi_serial not at all. A wrong count
    // would mean that the program's locking changed, not merely its speed.
    EXPECT_EQ(entry["critical_entries"], program == "pi_locked_terms" ? 10000000
                                         : program == "pi_partial_sums" ? team
                                                                        : 0)
        << entry.dump();
  }
  EXPECT_EQ(counted, counting_runs);
  const std::string warnings = document["warnings"].dump();
  // The build decides which of the two holds.
  // cppcheck-suppress knownConditionTrueFalse
  EXPECT_EQ(
      warnings.find("critical entries are not counted") == std::string::npos,
      counting_runs > 0)
      << warnings;
  // Four programs at two team sizes give 8 cells. pi_serial_plain keeps two cells here although
  // the Markdown shows it as a single row.
  EXPECT_EQ(document["summary"].size(), 8U);
  EXPECT_TRUE(document["violations"].empty());

  const std::string csv = read_file(dir + "sweep.csv");
  // One line for each run, counting runs included, and one for the header: 23 where critical
  // entries can be counted, 17 where they cannot.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'),
            static_cast<long>(runs_expected + counting_runs + 1));

  const std::string markdown = read_file(dir + "sweep.markdown");
  // pi_serial_plain has no team: one row, with "-" for its threads.
  EXPECT_NE(markdown.find("| pi_serial_plain | - |"), std::string::npos)
      << markdown;
  for (const char* program :
       {"pi_serial", "pi_partial_sums", "pi_locked_terms"}) {
    for (const char* team : {"1", "2"}) {
      EXPECT_NE(
          markdown.find(std::string("| ") + program + " | " + team + " |"),
          std::string::npos)
          << program << " with " << team << "\n"
          << markdown;
    }
  }
}

}  // namespace

namespace {

// Several builds and settings in one sweep, as the command line gives them.
TEST(CompareSweepConfigurations, BadBuildsAndSettingsExitTwoNamingThem) {
  struct usage_case {
    std::vector<std::string> args;
    const char* message;
  };
  // A std::string and not the bare literal, because the rows build values such as "gcc=" + fake,
  // and two char pointers cannot be added.
  const std::string fake = FAKE_BIN_DIR;
  // The rows fall into three kinds: labels and settings that would be ambiguous, options that make
  // sense only beside another one, and numbers out of range. Where a minimum of 6 runs is named,
  // it comes from --precision or --budget, which need that many before they can judge a cell. Rows
  // that test a missing partner must leave it out, so do not tidy them by adding options.
  const usage_case cases[] = {
      {{"--bin-dir", "gcc=" + fake, "--bin-dir", "clang=/nonexistent"},
       "--bin-dir clang=/nonexistent: pi_serial_plain not found in "
       "/nonexistent"},
      {{"--bin-dir", "gcc=" + fake, "--bin-dir", "gcc=" + fake + "/."},
       "the label 'gcc' is given twice"},
      {{"--bin-dir", "gcc=" + fake, "--bin-dir", "=" + fake},
       "the label before '=' is empty"},
      {{"--bin-dir", fake, "--vary", "OMP_PLACES={0}:4", "--vary",
        "OMP_PLACES={0}:4"},
       "--vary 'OMP_PLACES={0}:4' given twice"},
      {{"--bin-dir", fake, "--vary", "OMP_NUM_THREADS=2"},
       "--vary OMP_NUM_THREADS: the team sizes come from --threads"},
      {{"--bin-dir", fake, "--vary", "OMP_NUM_THREADS"}, "expected KEY=VALUE"},
      {{"--bin-dir", fake, "--env", "OMP_PLACES=cores", "--vary",
        "OMP_PLACES=threads"},
       "OMP_PLACES is also set by --env"},
      {{"--bin-dir", fake, "--max-runs", "9"}, "--max-runs needs --precision"},
      {{"--bin-dir", fake, "--max-cell-seconds", "9"},
       "--max-cell-seconds needs --precision"},
      {{"--bin-dir", fake, "--precision", "2", "--max-cell-seconds", "-1"},
       "--max-cell-seconds '-1'"},
      {{"--bin-dir", fake, "--precision", "2", "--runs", "5"},
       "--runs 5 with --precision: give at least 6"},
      {{"--bin-dir", fake, "--precision", "0"}, "--precision '0'"},
      {{"--bin-dir", fake, "--precision", "2", "--runs", "8", "--max-runs",
        "7"},
       "--max-runs '7': give a whole number from 8"},
      {{"--bin-dir", fake, "--budget", "5"},
       "--budget needs --precision or --until-decided"},
      {{"--bin-dir", fake, "--precision", "2", "--budget", "0"},
       "--budget '0': give the sweep's seconds"},
      {{"--bin-dir", fake, "--precision", "2", "--budget", "nan"},
       "--budget 'nan'"},
      {{"--bin-dir", fake, "--precision", "2", "--budget", "1", "--budget",
        "2"},
       "--budget given 2 times"},
      {{"--bin-dir", fake, "--until-decided"},
       "--until-decided needs --budget"},
      {{"--bin-dir", fake, "--until-decided", "--budget", "5"},
       "--until-decided needs --baseline or several configurations"},
      {{"--bin-dir", fake, "--until-decided", "--budget", "5", "--vary",
        "FAKE_FAULT=none"},
       "--until-decided needs --baseline or several configurations"},
      {{"--bin-dir", fake, "--until-decided", "--budget", "5", "--precision",
        "2", "--vary", "FAKE_FAULT=none", "--vary", "FAKE_FAULT=slow"},
       "--until-decided and --precision aim at different goals"},
      {{"--bin-dir", fake, "--until-decided", "--budget", "5", "--runs", "5",
        "--vary", "FAKE_FAULT=none", "--vary", "FAKE_FAULT=slow"},
       "--runs 5 with --budget: give at least 6"},
  };
  for (const usage_case& c : cases) {
    const auto run = run_compare(c.args);
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << ":\n"
                                                          << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
}

// A value reaches the programs whole, whatever it holds, and names its
// configuration; a varied placement is the user's for that configuration.
TEST(CompareSweepConfigurations, VariedValuesReachTheRunsWhole) {
  const pi_test::scratch_folder scratch;
  const std::string json = scratch.file("varied.json");
  // Each value holds characters that a parser might split at: colons and braces, a comma between
  // two places, and a second equals sign. KEY=VALUE must be split at the first '=' alone, and a
  // comma must not make two settings out of one.
  const std::vector<std::string> values{"{0}:4", "{0,1},{2,3}", "a=b"};
  std::vector<std::string> args{"--bin-dir",  FAKE_BIN_DIR,
                                "--programs", "pi_serial",
                                "--threads",  "1",
                                "--runs",     "2",
                                "--warmup",   "0",
                                "--json",     json,
                                "--env",      "FAKE_FAULT=placement"};
  for (const std::string& value : values) {
    args.insert(args.end(), {"--vary", "OMP_PLACES=" + value});
  }
  // An inherited placement would mix with the varied one and change both the stderr line and the
  // chosen_by checked below.
  const auto run = run_compare(args, {{"OMP_PROC_BIND", std::nullopt},
                                      {"OMP_PLACES", std::nullopt},
                                      {"GOMP_CPU_AFFINITY", std::nullopt},
                                      {"KMP_AFFINITY", std::nullopt}});
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const auto document = nlohmann::json::parse(read_file(json));
  ASSERT_EQ(document["sweep"]["configurations"].size(), values.size());
  // Three values with two runs each and one program at one team size: 6 runs, with no warm-up
  // among them.
  ASSERT_EQ(document["runs"].size(), 2 * values.size());
  for (const auto& entry : document["runs"]) {
    const std::string label = entry["config"];
    ASSERT_EQ(label.rfind("OMP_PLACES=", 0), 0U) << label;
    // The label is the key, '=' and the value, so cutting off the known prefix gives back the
    // value, even "a=b" with its own equals sign.
    const std::string value = label.substr(std::string("OMP_PLACES=").size());
    EXPECT_NE(std::find(values.begin(), values.end(), value), values.end());
    EXPECT_EQ(entry["stderr"],
              "OMP_PROC_BIND=(unset) OMP_PLACES=" + value + "\n");
    EXPECT_EQ(entry["placement"]["chosen_by"], "user");
    EXPECT_EQ(entry["placement"]["variables"]["OMP_PLACES"], value);
  }
  for (const char* shown : {"OMP_PLACES={0}:4", "OMP_PLACES={0,1},{2,3}"}) {
    EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
  }
}

// Three configurations of one build: the reference, one alike, one whose
// every time is doubled. Their runs interleave, every cell and run is
// labelled, and only the doubled one is called slower.
TEST(CompareSweepConfigurations,
     ConfigurationsInterleaveAndOnlyARealChangeIsMarked) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  const auto run = run_compare({"--bin-dir",  FAKE_BIN_DIR,
                                "--threads",  "1,2",
                                "--runs",     "6",
                                "--seed",     "3",
                                "--json",     dir + "three.json",
                                "--markdown", dir + "three.md",
                                "--csv",      dir + "three.csv",
                                "--vary",     "FAKE_FAULT=none",
                                "--vary",     "FAKE_FAULT=placement",
                                "--vary",     "FAKE_FAULT=slow"});
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const auto document = nlohmann::json::parse(read_file(dir + "three.json"));
  const std::vector<std::string> labels{
      "FAKE_FAULT=none", "FAKE_FAULT=placement", "FAKE_FAULT=slow"};

  // Any five consecutive counted runs hold all three configurations.
  std::vector<std::string> counted;
  for (const auto& entry : document["runs"]) {
    if (!entry["warmup"].get<bool>()) counted.push_back(entry["config"]);
  }
  // Three configurations, four programs, two team sizes and six runs make 144 counted runs.
  // Warm-up runs are left out above, as they would break up the sequence that is examined next.
  ASSERT_EQ(counted.size(), 3U * 4 * 2 * 6);
  // If runs are shuffled in blocks of three, a configuration can come first in one block and last
  // in the next, with four others in between. A window of four could miss it, one of five cannot.
  // Writing the limit as k + 5 <= size avoids an unsigned subtraction.
  for (std::size_t k = 0; k + 5 <= counted.size(); ++k) {
    for (const std::string& label : labels) {
      EXPECT_NE(std::find(counted.begin() + static_cast<long>(k),
                          counted.begin() + static_cast<long>(k) + 5, label),
                counted.begin() + static_cast<long>(k) + 5)
          << label << " missing from counted runs " << k << " to " << k + 4;
    }
  }

  ASSERT_EQ(document["summary"].size(), 3U * 4 * 2);
  for (const auto& cell : document["summary"]) {
    const std::string label = cell["config"];
    ASSERT_NE(std::find(labels.begin(), labels.end(), label), labels.end());
    // A null has size 0, so asking for two elements shows that both ends of the interval are
    // there. Six runs are enough for that.
    EXPECT_EQ(cell["median_ci95"].size(), 2U);
    EXPECT_EQ(cell["speedup_ci95"].size(), 2U);
    if (label == labels[0]) {
      // The first --vary given is the reference, and a cell has no ratio to itself. Changing the
      // order of the options would move these nulls to another configuration.
      EXPECT_TRUE(cell["ratio"].is_null());
      EXPECT_TRUE(cell["verdict"].is_null());
    } else if (label == labels[1]) {
      EXPECT_EQ(cell["ratio"], 1.0);
      EXPECT_EQ(cell["verdict"], "no change");
    } else {
      EXPECT_EQ(cell["ratio"], 2.0);
      EXPECT_EQ(cell["verdict"], "slower");
    }
  }
  const std::string markdown = read_file(dir + "three.md");
  // One varied key: the column is headed by it and holds its values.
  EXPECT_NE(markdown.find("| FAKE_FAULT | program | threads |"),
            std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("| slow | pi_locked_terms | 2 |"), std::string::npos)
      << markdown;
  std::size_t slower = 0;
  // Counts the table cells that end in the verdict. The leading space and the closing bar keep
  // other uses of the word in the text from being counted.
  for (std::size_t at = markdown.find(" slower |"); at != std::string::npos;
       at = markdown.find(" slower |", at + 1)) {
    ++slower;
  }
  // Three programs at two teams, and pi_serial_plain, which has no team, in
  // one row.
  EXPECT_EQ(slower, 3U * 2 + 1) << markdown;
  EXPECT_NE(read_file(dir + "three.csv").find(",FAKE_FAULT=slow,pi_serial,"),
            std::string::npos);
}

// --precision adds runs only where the median's interval is still too
// wide: a steady stand-in stops at the minimum, a noisy one at the cap of
// runs or of seconds, marked.
TEST(CompareSweepConfigurations, PrecisionStopsWhenReachedAndMarksTheCap) {
  struct precision_case {
    const char* fault;
    std::vector<std::string> extra;
    std::size_t runs_per_cell;
    bool reached;
  };
  // The steady fault stops at the minimum of 6 runs. The noisy one goes on to the 12 that
  // --max-runs allows, or stops at 6 when a cap of a millisecond per cell is spent at once: the
  // minimum is run even then.
  const precision_case cases[] = {
      {"none", {}, 6, true},
      {"noisy", {}, 12, false},
      {"noisy", {"--max-cell-seconds", "0.001"}, 6, false}};
  for (const precision_case& c : cases) {
    const pi_test::scratch_folder scratch;
    const std::string dir = scratch.file("");
    std::vector<std::string> args{
        "--bin-dir",   FAKE_BIN_DIR,
        "--programs",  "pi_serial,pi_partial_sums",
        "--threads",   "1,2",
        "--warmup",    "0",
        "--precision", "1",
        "--max-runs",  "12",
        "--json",      dir + "precise.json",
        "--markdown",  dir + "precise.md",
        "--env",       std::string("FAKE_FAULT=") + c.fault};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto run = run_compare(args);
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    const auto document =
        nlohmann::json::parse(read_file(dir + "precise.json"));
    EXPECT_EQ(document["sweep"]["precision_percent"], 1.0);
    // Two programs at two team sizes are 4 cells, so the sweep has 24 or 48 runs. The total and
    // the count in each cell are both checked, which also shows that no run was left out of the
    // statistics.
    EXPECT_EQ(document["runs"].size(), 4 * c.runs_per_cell) << c.fault;
    for (const auto& cell : document["summary"]) {
      EXPECT_EQ(cell["kernel_seconds"]["count"], c.runs_per_cell) << c.fault;
      EXPECT_EQ(cell["precision_reached"], c.reached) << c.fault;
    }
    // Both sides are truth values, so this works in both directions: the mark must be there when
    // the goal was missed and must be absent when it was reached.
    EXPECT_EQ(read_file(dir + "precise.md").find("* short of --precision") !=
                  std::string::npos,
              !c.reached)
        << c.fault;
  }
}

// --budget spends the sweep's time only where a cell still wants runs:
// steady stand-ins reach --precision in the first plan and get no more;
// noisy ones get rounds of runs until the budget is spent, each short cell
// saying about what it would still need; with --until-decided, decided
// verdicts ask for nothing and inconclusive ones for more. The noisy sweeps
// are of one program, so that their first plan fits the budget many times
// over even under a sanitizer.
TEST(CompareBudget, SpendsTheBudgetOnlyWhereItIsWanted) {
  struct budget_case {
    const char* name;
    std::vector<std::string> more;
    bool until_decided;
    bool first_plan_only;
  };
  const std::string fake = FAKE_BIN_DIR;
  // The last row compares two configurations that run the same noisy fault and differ in the
  // variable SIDE, so there is no real difference to find and the verdict stays open. In the third
  // row the doubled times settle the verdict within the first plan.
  const std::vector<budget_case> cases{
      {"steady, precise at once",
       {"--bin-dir", fake, "--precision", "1", "--env", "FAKE_FAULT=none"},
       false,
       true},
      {"noisy, never precise",
       {"--bin-dir", fake, "--precision", "1", "--env", "FAKE_FAULT=noisy",
        "--programs", "pi_serial"},
       false,
       false},
      {"decided at once",
       {"--bin-dir", fake, "--until-decided", "--vary", "FAKE_FAULT=none",
        "--vary", "FAKE_FAULT=slow"},
       true,
       true},
      {"noisy against noisy, inconclusive",
       {"--bin-dir", fake, "--until-decided", "--vary", "SIDE=a", "--vary",
        "SIDE=b", "--env", "FAKE_FAULT=noisy", "--programs", "pi_serial"},
       true,
       false},
  };
  for (const budget_case& c : cases) {
    SCOPED_TRACE(c.name);
    const pi_test::scratch_folder scratch;
    const std::string dir = scratch.file("");
    std::vector<std::string> args{"--threads",  "1,2",
                                  "--warmup",   "0",
                                  "--budget",   "3",
                                  "--seed",     "9",
                                  "--json",     dir + "budget.json",
                                  "--markdown", dir + "budget.md"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto run = run_compare(args);
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    const auto document = nlohmann::json::parse(read_file(dir + "budget.json"));
    EXPECT_EQ(document["sweep"]["budget_seconds"], 3.0);
    EXPECT_EQ(document["sweep"]["until_decided"], c.until_decided);
    EXPECT_NE(run.out.find("within a budget of 3 s"), std::string::npos)
        << run.out;
    // Runs the budget held back were never planned: the sweep is whole.
    EXPECT_EQ(document["sweep"]["planned_runs"], document["runs"].size());
    EXPECT_EQ(run.out.find("stopped after"), std::string::npos) << run.out;
    // Six runs for each cell make up the first plan. With all four programs at two team sizes that
    // is 8 cells and 48 runs; the noisy sweep of one program has 2 cells and 12 runs, and two
    // configurations double these figures.
    const std::size_t first_plan = document["summary"].size() * 6;
    if (c.first_plan_only) {
      EXPECT_EQ(document["runs"].size(), first_plan);
    } else {
      EXPECT_GT(document["runs"].size(), first_plan);
    }
    const std::string markdown = read_file(dir + "budget.md");
    for (const auto& cell : document["summary"]) {
      // The comparison is with false and not a negation, because the field may also be null, and a
      // null is neither reached nor missed.
      if (cell["precision_reached"] == false) {
        EXPECT_NE(markdown.find("(not reached"), std::string::npos);
        // The estimate of further runs may be absent. Where it is given it must be above zero,
        // since a cell that is short of its goal cannot need nothing more.
        if (!cell["more_runs_needed"].is_null()) {
          EXPECT_GT(cell["more_runs_needed"], 0);
          EXPECT_GT(cell["more_seconds_needed"], 0.0);
        }
      }
    }
  }
}

// A budget shorter than the first plan is outrun, and the sweep says by how
// much rather than let the heading's "within a budget" stand alone; one it
// keeps says nothing of it.
TEST(CompareBudget, ABudgetOutrunIsSaid) {
  for (const char* seconds : {"0.01", "60"}) {
    SCOPED_TRACE(seconds);
    const auto run = run_compare(
        {"--bin-dir", FAKE_BIN_DIR, "--threads", "1,2", "--warmup", "0",
         "--precision", "50", "--budget", seconds, "--env", "FAKE_FAULT=none"});
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    // The message must appear for the budget of 0.01 s and must be absent for 60 s, so the same
    // expression tests both. The budget is expected back as it was typed.
    const bool outrun = std::string(seconds) == "0.01";
    EXPECT_EQ(run.out.find(std::string("past its budget of ") + seconds +
                           " s: the first 6 runs of every cell always run") !=
                  std::string::npos,
              outrun)
        << run.out;
  }
}

}  // namespace

namespace {

// A sweep beside a saved one: the stand-ins' constant times make every
// ratio exact, so each verdict is certain.
const std::string saved_fixtures =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" /
     "saved")
        .string();

std::vector<std::string> short_sweep(std::vector<std::string> more) {
  // Four programs, two teams and three runs with a fixed seed, so two sweeps differ only in what
  // the caller adds. The additions go last and may include options that only some tests need.
  std::vector<std::string> args{"--bin-dir", FAKE_BIN_DIR, "--threads", "1,2",
                                "--runs",    "3",          "--warmup",  "0",
                                "--seed",    "5"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The saved sweep with every kernel time 20 % lower, in the stdout and in
// the stored report alike: the stand-ins print 0.0142 s in a field 12 wide.
std::string faster_by_a_fifth(const std::string& text) {
  auto document = nlohmann::json::parse(text);
  // Both texts are 11 characters long: the longer number, 0.0142 * 0.8 = 0.01136, takes the place
  // of one padding space. The column widths of the report therefore stay as the programs print
  // them.
  const std::string from = " 0.0142 sec";
  const std::string to = "0.01136 sec";
  for (auto& run : document["runs"]) {
    std::string out = run["stdout"];
    for (std::size_t at = out.find(from); at != std::string::npos;
         at = out.find(from, at + to.size())) {
      // The search goes on behind the replacement, as a report contains the time more than once
      // when several timers print it.
      out.replace(at, from.size(), to);
    }
    run["stdout"] = out;
    for (const char* field : {"wtime_seconds", "timeofday_seconds"}) {
      auto& report = run["report"];
      // A run may have no report, or a timer in it may be null. Such entries are left as they are
      // instead of gaining a time they did not have.
      if (report.is_object() && report[field].is_number()) {
        report[field] = 0.01136;
      }
    }
  }
  return document.dump();
}

TEST(CompareBaseline, VerdictsAndExitStatusFollowTheSavedSweep) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  const std::string saved = dir + "old.json";
  ASSERT_EQ(
      run_compare(short_sweep({"--label", "old", "--json", saved})).exit_status,
      std::optional<int>(0));
  // The temporary stream is destroyed at the end of the statement, which writes and closes the
  // file before pi_compare reads it.
  std::ofstream(dir + "faster.json") << faster_by_a_fifth(read_file(saved));

  struct case_t {
    const char* name;
    std::string baseline;
    std::vector<std::string> more;
    int exit_status;
    const char* verdict;  // of every cell
  };
  // Against a baseline of 0.01136 s, the new 0.0142 s is a ratio of 1.25. That is 25 percent
  // slower: enough for the verdict and exit status 3 by default, but inside a threshold of 30
  // percent. The baseline was made 20 percent faster, which is not the same figure as the 25 seen
  // from the other side.
  const std::vector<case_t> cases{
      {"its own baseline", saved, {}, 0, "no change"},
      {"a baseline 20 % faster", dir + "faster.json", {}, 3, "slower"},
      {"under a threshold of 30 %",
       dir + "faster.json",
       {"--threshold", "30"},
       0,
       "no change"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> more{"--label",  "new",          "--baseline",
                                  c.baseline, "--json",       dir + "new.json",
                                  "--csv",    dir + "new.csv"};
    more.insert(more.end(), c.more.begin(), c.more.end());
    const auto run = run_compare(short_sweep(more));
    EXPECT_EQ(run.exit_status, std::optional<int>(c.exit_status)) << run.err;
    EXPECT_NE(run.out.find("Against baseline 'old'"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("differs: label: old -> new"), std::string::npos)
        << run.out;
    const auto document = nlohmann::json::parse(read_file(dir + "new.json"));
    EXPECT_EQ(document["label"], "new");
    const auto& baseline = document["baseline"];
    EXPECT_EQ(baseline["file"], c.baseline);
    EXPECT_EQ(baseline["label"], "old");
    // Eight cells on both sides, all of them paired, so the two lists of unpaired cells below must
    // be empty.
    ASSERT_EQ(baseline["cells"].size(), 8U);
    EXPECT_TRUE(baseline["new_only"].empty());
    EXPECT_TRUE(baseline["baseline_only"].empty());
    for (const auto& cell : baseline["cells"]) {
      EXPECT_EQ(cell["verdict"], c.verdict) << cell.dump();
    }
    // Every run row of the CSV carries its cell's comparison.
    std::istringstream csv(read_file(dir + "new.csv"));
    std::string line;
    // Takes the header off first, so the loop that follows sees run rows alone.
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_NE(line.find(",ratio_to_baseline,ratio_ci95_low,ratio_ci95_high,"
                        "verdict"),
              std::string::npos)
        << line;
    while (std::getline(csv, line)) {
      // The verdict is the last column, as the header check shows, so it is the text behind the
      // last comma. A column added after it would break this line and not the tool.
      EXPECT_EQ(line.substr(line.rfind(',') + 1), c.verdict) << line;
    }
  }
}

TEST(CompareBaseline, CellsOnlyOneSideHasAreListed) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  ASSERT_EQ(run_compare(short_sweep({"--programs", "pi_serial,pi_serial_plain",
                                     "--json", dir + "old.json"}))
                .exit_status,
            std::optional<int>(0));
  // The two sweeps share pi_serial alone, so 2 cells are compared and 2 are left over on each
  // side. Unpaired cells are reported without turning the exit status into a failure.
  const auto run = run_compare(
      short_sweep({"--programs", "pi_serial,pi_partial_sums", "--baseline",
                   dir + "old.json", "--json", dir + "new.json"}));
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  // One line a side, however many cells it has.
  EXPECT_NE(run.out.find("only in this sweep: 2 cells (pi_partial_sums; "
                         "threads 1, 2)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("only in the baseline: 2 cells (pi_serial_plain; "
                         "threads 1, 2)"),
            std::string::npos)
      << run.out;
  const auto baseline =
      nlohmann::json::parse(read_file(dir + "new.json"))["baseline"];
  EXPECT_EQ(baseline["cells"].size(), 2U);
  EXPECT_EQ(baseline["new_only"].size(), 2U);
  EXPECT_EQ(baseline["baseline_only"].size(), 2U);
}

TEST(CompareBaseline, DamagedBaselineExitsTwoBeforeAnythingRuns) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  for (const char* name :
       {"truncated.json", "future_version.json", "wrong_type.json"}) {
    SCOPED_TRACE(name);
    const std::string path = saved_fixtures + "/" + name;
    const std::string json = dir + "new.json";
    const auto run =
        run_compare(short_sweep({"--baseline", path, "--json", json}),
                    {{"FAKE_FAULT", "hang"}});
    EXPECT_EQ(run.exit_status, std::optional<int>(2));
    EXPECT_EQ(run.err.rfind("pi_compare: " + path + ": ", 0), 0U) << run.err;
    // Exactly one line end: the damage is told in a single line that begins with the tool's name
    // and the file, not in a series of follow-up errors.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(std::filesystem::exists(json));
  }
}

TEST(CompareBaseline, ThresholdMustBeAPercentage) {
  // Zero and 101 lie just outside the accepted range. "nan" deserves its own row because every
  // ordering comparison with it is false, so a check written as "reject if below or above" would
  // let it through. "5%" has a valid number in front, so the whole text must be consumed.
  for (const char* value : {"0", "-5", "101", "nan", "inf", "5%"}) {
    SCOPED_TRACE(value);
    const auto run = run_compare(short_sweep({"--threshold", value}),
                                 {{"FAKE_FAULT", "hang"}});
    EXPECT_EQ(run.exit_status, std::optional<int>(2));
    EXPECT_NE(run.err.find("pi_compare: --threshold"), std::string::npos)
        << run.err;
  }
}

}  // namespace

namespace {

// Saved sweeps shown together by `pi_compare report`.
class CompareReport : public testing::Test {
 protected:
  // One folder per test: CTest runs them side by side.
  pi_test::scratch_folder scratch_;
  // Initialised from scratch_, so it has to be declared after it: members are initialised in the
  // order of their declaration.
  std::string dir_ = scratch_.file("");
};

TEST_F(CompareReport, SavedSweepsShareOneTableAndTheirMediansStay) {
  // Noisy stand-ins, so that every cell has a median of its own to keep.
  const auto sweep = run_compare(
      short_sweep({"--label", "first", "--json", dir_ + "first.json"}),
      {{"FAKE_FAULT", "noisy"}});
  ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;

  // A report on a single file, exported again, is a round trip: the summary is worked out from the
  // saved runs and must agree with the one the sweep stored.
  const auto one =
      run_compare({"report", dir_ + "first.json", "--json", dir_ + "one.json"});
  ASSERT_EQ(one.exit_status, std::optional<int>(0)) << one.err;
  const auto saved =
      nlohmann::json::parse(read_file(dir_ + "first.json"))["summary"];
  const auto again =
      nlohmann::json::parse(read_file(dir_ + "one.json"))["summary"];
  // The sizes must match before the loop, which walks both arrays by the same index and so also
  // requires the cells to keep their order.
  ASSERT_EQ(again.size(), saved.size());
  for (std::size_t c = 0; c < saved.size(); ++c) {
    EXPECT_EQ(again[c]["program"], saved[c]["program"]);
    EXPECT_EQ(again[c]["team"], saved[c]["team"]);
    // Compared without a tolerance: the same runs must give the same median to the last digit,
    // after passing through JSON twice.
    EXPECT_EQ(again[c]["kernel_seconds"]["median"],
              saved[c]["kernel_seconds"]["median"])
        << saved[c].dump();
  }

  // Steady stand-ins and ones twice as slow: every verdict is certain.
  for (const auto& [label, fault] :
       {std::pair{"steady", "none"}, std::pair{"slow", "slow"}}) {
    ASSERT_EQ(run_compare(short_sweep({"--label", label, "--json",
                                       dir_ + label + ".json"}),
                          {{"FAKE_FAULT", fault}})
                  .exit_status,
              std::optional<int>(0));
  }
  const auto both =
      run_compare({"report", dir_ + "steady.json", dir_ + "slow.json",
                   "--markdown", dir_ + "both.md"});
  // One of the two sweeps is twice as slow, and yet the status is 0, because nothing here asks for
  // a comparison. The same files with --reference give 3 further down.
  EXPECT_EQ(both.exit_status, std::optional<int>(0)) << both.err;
  const std::string markdown = read_file(dir_ + "both.md");
  for (const char* label : {"steady", "slow"}) {
    // The line break in front and the space behind tie the label to the start of a table row, so a
    // mention elsewhere in the text is not enough.
    EXPECT_NE(both.out.find(std::string("\n") + label + " "), std::string::npos)
        << both.out;
    EXPECT_NE(markdown.find("| sweep | program |"), std::string::npos);
    EXPECT_NE(markdown.find(std::string("| ") + label + " | pi_serial | 2 |"),
              std::string::npos)
        << markdown;
  }

  // With --reference, the first file becomes the baseline and the second is judged against it, so
  // the order of the two paths decides between "slower" and its opposite.
  const auto referenced =
      run_compare({"report", dir_ + "steady.json", dir_ + "slow.json",
                   "--reference", "--json", dir_ + "referenced.json"});
  EXPECT_EQ(referenced.exit_status, std::optional<int>(3)) << referenced.err;
  const auto baseline =
      nlohmann::json::parse(read_file(dir_ + "referenced.json"))["baseline"];
  EXPECT_EQ(baseline["label"], "steady");
  EXPECT_EQ(baseline["compared_label"], "slow");
  ASSERT_EQ(baseline["cells"].size(), 8U);
  for (const auto& cell : baseline["cells"]) {
    EXPECT_EQ(cell["verdict"], "slower") << cell.dump();
  }
}

TEST_F(CompareReport, DamagedInputExitsTwoNamingItAndWritesNothing) {
  ASSERT_EQ(
      run_compare(short_sweep({"--json", dir_ + "good.json"})).exit_status,
      std::optional<int>(0));
  for (const char* name :
       {"truncated.json", "future_version.json", "wrong_type.json"}) {
    SCOPED_TRACE(name);
    const std::string path = saved_fixtures + "/" + name;
    const std::string json = dir_ + "out.json";
    const auto run =
        run_compare({"report", dir_ + "good.json", path, "--json", json});
    EXPECT_EQ(run.exit_status, std::optional<int>(2));
    EXPECT_EQ(run.err.rfind("pi_compare: " + path + ": ", 0), 0U) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // No output file may appear, or a later step could take it for a finished report.
    EXPECT_FALSE(std::filesystem::exists(json));
  }
}

TEST_F(CompareReport, BrokenInvariantInASavedSweepExitsOne) {
  // A sweep whose serial value drifts saves its runs all the same.
  const std::string saved = dir_ + "drifting.json";
  ASSERT_EQ(run_compare(short_sweep({"--json", saved}),
                        {{"FAKE_FAULT", "serial-value"}})
                .exit_status,
            std::optional<int>(1));
  // The fault is not set for this call, and report is given just the saved file, so the failure
  // must come from what the file holds. Saving a sweep does not launder a broken invariant.
  const auto run = run_compare({"report", saved});
  EXPECT_EQ(run.exit_status, std::optional<int>(1)) << run.err;
  EXPECT_NE(run.err.find("serial-value-fixed"), std::string::npos) << run.err;
}

}  // namespace
