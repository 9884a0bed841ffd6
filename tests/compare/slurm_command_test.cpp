// `pi_compare slurm`'s parts that need no cluster: its command line, the
// sbatch options, the batch script run by /bin/sh in a stand-in
// environment, the reading of scontrol's records, and the refusal without
// the Slurm commands. The cluster itself: tests/slurm/slurm_command_test.sh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysing/slurm_merge.hpp"
#include "analysing/sweep_analysis.hpp"
#include "base/child_process.hpp"
#include "options/options.hpp"
#include "running/slurm_client.hpp"
#include "running/slurm_job.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/saved_sweeps.hpp"
#include "support/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Either options is set, or status holds the exit status the parser asked for. Status also stays 0
// after a successful parse, so only options tells a success from --help, which ends with 0 too.
struct parsed_slurm {
  std::optional<pi_compare::slurm_options> options;
  int status = 0;
  std::string out;
  std::string err;
};

// Puts the two words a shell would supply in front, so callers list only what follows `pi_compare
// slurm`. The argv pointers lead into args, which is a copy of its own and is not changed after
// the insert, so they stay valid during the parse.
parsed_slurm parse(std::vector<std::string> args) {
  args.insert(args.begin(), {"pi_compare", "slurm"});
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out;
  std::ostringstream err;
  auto result = pi_compare::parse_command_line(static_cast<int>(argv.size()),
                                               argv.data(), out, err);
  parsed_slurm parsed;
  if (const int* status = std::get_if<int>(&result)) {
    parsed.status = *status;
  } else {
    // std::get throws std::bad_variant_access if the result is neither a status nor slurm options,
    // so a command line parsed as some other command cannot pass for this one.
    parsed.options = std::get<pi_compare::slurm_options>(std::move(result));
  }
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

void write_file(const std::string& path, const std::string& text,
                bool executable = false) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // mode changes and before anyone executes the file. Linux refuses to execute a file that is
  // still open for writing.
  std::ofstream(path) << text;
  if (executable) chmod(path.c_str(), 0755);
}

bool contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The messages are matched as substrings, so a case may give just the telling part of a line. Each
// case must also end with status 2 and leave no options behind.
TEST(SlurmOptions, BadInputIsOneUsageLineNamingTheOption) {
  struct usage_case {
    std::vector<std::string> args;
    const char* message;
  };
  // A word that is itself an option is not taken as a value: `--partition --shared` must complain
  // of the missing P, not ask for a partition called "--shared". Both spellings, `--out d` and
  // `--out=d`, appear among the cases.
  const usage_case cases[] = {
      {{}, "--out DIR is required"},
      {{"--out"}, "--out: 1 required DIR missing"},
      {{"--out", "d", "--out", "e"}, "--out given 2 times"},
      {{"--out=d", "--tasks", "0"}, "--tasks '0': give a whole number"},
      {{"--out=d", "--tasks", "two"}, "--tasks 'two'"},
      {{"--out=d", "--shared=maybe"}, "--shared = maybe"},
      {{"--out=d", "--partition", "--shared"},
       "--partition: 1 required P missing"},
      {{"--out=d", "--label", "x"}, "each task is labelled by its node"},
      {{"--out=d", "--baseline", "old.json"}, "--baseline"},
      {{"--out=d", "--shared"}, "--shared needs --threads"},
      {{"--out=d", "--threads", "0"}, "--threads '0'"},
      {{"--out=d", "--bogus"}, "unknown option '--bogus'"},
      {{"--out=d", "--max-pending", "0"}, "--max-pending '0': give a number"},
      {{"--out=d", "--max-pending", "soon"}, "--max-pending 'soon'"},
  };
  for (const usage_case& c : cases) {
    const parsed_slurm parsed = parse(c.args);
    EXPECT_EQ(parsed.status, 2) << c.message;
    EXPECT_FALSE(parsed.options) << c.message;
    EXPECT_NE(parsed.err.find(c.message), std::string::npos) << parsed.err;
    // Exactly one newline means the message is one complete line, with no usage text printed after
    // it.
    EXPECT_EQ(std::count(parsed.err.begin(), parsed.err.end(), '\n'), 1)
        << parsed.err;
  }
}

// One command line mixes three kinds of option out of order: those for the scheduler, those for
// the merged report and those for each task's sweep. The checks below show where each kind ends
// up.
TEST(SlurmOptions, SweepOptionsGoToTheTasksAndExportsToTheReport) {
  const parsed_slurm parsed = parse(
      {"--threads",   "1,2",         "--out",    "runs",      "--json",
       "merged.json", "--quiet",     "--runs=3", "--env",     "A=--json",
       "--shared",    "--csv=-",     "--tasks",  "4",         "--partition=new",
       "--account",   "lab",         "--time",   "30",        "--nodelist",
       "n[1-4]",      "--threshold", "10",       "--unbound", "--wide"});
  ASSERT_TRUE(parsed.options) << parsed.err;
  const pi_compare::slurm_options& options = *parsed.options;
  EXPECT_EQ(options.out_dir, "runs");
  EXPECT_EQ(options.tasks, 4);
  EXPECT_TRUE(options.shared);
  EXPECT_EQ(options.partition, "new");
  EXPECT_EQ(options.account, "lab");
  EXPECT_EQ(options.time_limit, "30");
  EXPECT_EQ(options.nodelist, "n[1-4]");
  // Sweep options keep the order they were given in and become one word each, whichever way they
  // were spelled. `--env A=--json` therefore turns into `--env=A=--json`, where the value cannot
  // be mistaken for the export option --json. Nothing meant for the scheduler or the report may
  // appear here, or the tasks would act on it too.
  EXPECT_EQ(options.task_args,
            (std::vector<std::string>{"--threads=1,2", "--runs=3",
                                      "--env=A=--json", "--unbound"}));
  EXPECT_EQ(options.sweep.outputs.json_path, "merged.json");
  EXPECT_EQ(options.sweep.outputs.csv_path, "-");
  EXPECT_TRUE(options.sweep.outputs.quiet);
  EXPECT_TRUE(options.sweep.outputs.wide);
  // The command line takes the threshold in percent and the options hold a fraction, so 10 becomes
  // 0.10.
  EXPECT_DOUBLE_EQ(options.sweep.threshold, 0.10);
  // The thread counts are only in the text of task_args by now, as `--threads=1,2`; the largest of
  // them is 2.
  EXPECT_EQ(pi_compare::largest_team_of(options), 2);
}

TEST(SlurmOptions, HelpNamesEveryOptionOfItsOwn) {
  // Help comes back through the status branch, as a usage error does, but with 0 and with its text
  // on the output stream instead of the error stream.
  const parsed_slurm parsed = parse({"--help"});
  EXPECT_EQ(parsed.status, 0);
  for (const char* name :
       {"--out DIR", "--tasks N", "--shared", "--partition P",
        "--nodelist LIST", "--account A", "--time LIMIT"}) {
    EXPECT_NE(parsed.out.find(name), std::string::npos) << name;
  }
}

TEST(SlurmSubmission, ExclusiveUnlessSharedAndTheRestPassedThrough) {
  parsed_slurm exclusive = parse({"--out", "d", "--partition", "p", "--account",
                                  "a", "--time", "1:00", "--nodelist", "n1"});
  ASSERT_TRUE(exclusive.options) << exclusive.err;
  // The number of tasks is an argument of its own and is not read from the options, which name no
  // --tasks here. Array numbers start at 0, so 3 tasks become `--array=0-2`.
  const std::vector<std::string> args =
      pi_compare::sbatch_options(*exclusive.options, "/o", 3, "");
  for (const char* word :
       {"--parsable", "--array=0-2", "--nodes=1", "--exclusive",
        "--output=/o/slurm-%A_%a.log", "--partition=p", "--account=a",
        "--time=1:00", "--nodelist=n1", "--no-requeue", "--open-mode=append"}) {
    EXPECT_TRUE(contains(args, word)) << word;
  }
  // An exclusive task gets the whole node, so no task or CPU count is asked for. Without --requeue
  // on the command line the refusal to requeue is spelled out, so the cluster's own default does
  // not decide it.
  EXPECT_FALSE(contains(args, "--ntasks=1"));
  EXPECT_FALSE(contains(args, "--requeue"));

  parsed_slurm shared =
      parse({"--out", "d", "--shared", "--threads", "1,4,2", "--requeue"});
  ASSERT_TRUE(shared.options) << shared.err;
  const std::vector<std::string> shared_args =
      pi_compare::sbatch_options(*shared.options, "/o", 2, "n3,n4");
  EXPECT_TRUE(contains(shared_args, "--ntasks=1"));
  // The CPUs reserved must suffice for the biggest team in the sweep. The list 1,4,2 is unsorted
  // on purpose: the answer is its largest entry, 4, not its last, 2.
  EXPECT_TRUE(contains(shared_args, "--cpus-per-task=4"));
  EXPECT_TRUE(contains(shared_args, "--exclude=n3,n4"));
  EXPECT_FALSE(contains(shared_args, "--exclusive"));
  EXPECT_TRUE(contains(shared_args, "--requeue"));
  EXPECT_FALSE(contains(shared_args, "--no-requeue"));
}

// What the stand-in for pi_compare was given, one argument a line.
// attempt: SLURM_RESTART_COUNT + 1, as Slurm numbers a requeued attempt.
std::string run_script(const std::string& script, const std::string& node,
                       int task, int& status, int attempt = 1) {
  // The script is handed to /bin/sh as an argument, so it needs no execute permission of its own.
  // The variables below are those Slurm would set for the task.
  pi_compare::child_options options;
  options.args = {script};
  options.env = {{"SLURMD_NODENAME", node},
                 {"SLURM_ARRAY_TASK_ID", std::to_string(task)},
                 {"SLURM_ARRAY_JOB_ID", "5"},
                 {"SLURM_RESTART_COUNT", std::to_string(attempt - 1)},
                 {"SLURM_CPUS_ON_NODE", "2"}};
  options.timeout_seconds = 30.0;
  const pi_compare::child_result result =
      pi_compare::run_child("/bin/sh", options);
  // No process can exit with -1, so a script that gave no exit status, for one because a signal
  // ended it, matches neither the 0 nor the 2 that the tests expect.
  status = result.exit_status.value_or(-1);
  // Joining both streams lets one search cover them, but all of the output comes before all of the
  // errors, so their order relative to each other is lost.
  return result.out + result.err;
}

// A task's batch script over a folder whose check file the submitter wrote,
// running a stand-in for pi_compare (a name with a space, as a path may
// have).
class SlurmBatchScript : public ::testing::Test {
 protected:
  // The check file holds the same token that script() hands to batch_script, followed by a
  // newline. A script runs its sweep only while the two agree, so a test can turn a node into one
  // that sees the wrong folder by rewriting this file.
  void SetUp() override {
    fs::create_directories(control);
    write_file(control + "/check", "token\n");
  }

  // The script of a task that runs the stand-in's shell body with the sweep
  // options given.
  std::string script(const std::string& name, const std::string& stand_in,
                     const std::vector<std::string>& sweep, bool shared) {
    // Every script of a test calls this one binary path, so a second call of script() also changes
    // what scripts written earlier will run.
    write_file(binary, "#!/bin/sh\n" + stand_in, true);
    std::string path = folder.file(name);
    write_file(path, pi_compare::batch_script(binary, dir, control, "token",
                                              sweep, shared));
    return path;
  }

  // The members are initialised in this order and each path is built from one above it, so they
  // must not be rearranged. The apostrophe and the space in dir make any path that the batch
  // script leaves badly quoted fail.
  const pi_test::scratch_folder folder;
  const std::string dir = folder.file("it's here");
  const std::string control = dir + "/.control";
  const std::string binary = folder.file("fake compare");
};

TEST_F(SlurmBatchScript, ChecksTheFolderAndLabelsByNode) {
  // `for a` without a list walks over the script's own arguments. Printing one per line shows
  // whether a value with spaces arrived whole or was split.
  const std::string each_argument = "for a; do echo \"arg:$a\"; done\n";
  // Each special character here would do something if the script left it unquoted: the apostrophe
  // would open a string, $HOME would expand and the backquotes would run a command. The value must
  // arrive letter for letter.
  const std::vector<std::string> sweep = {"--env", "A=it's $HOME `x`"};
  const std::string exclusive =
      script("exclusive.sh", each_argument, sweep, false);
  int status = 0;
  std::string said = run_script(exclusive, "n1", 0, status);
  EXPECT_EQ(status, 0) << said;
  // The label and the export path come first, then the sweep options as given. Task 0 is the first
  // on n1, so it gets the plain name n1.json.
  EXPECT_NE(
      said.find("arg:--label\narg:n1\narg:--json\narg:" + dir +
                "/n1.json\narg:--quiet\narg:--env\narg:A=it's $HOME `x`\n"),
      std::string::npos)
      << said;
  // A later task on a node already claimed carries its number.
  said = run_script(exclusive, "n1", 1, status);
  EXPECT_NE(said.find("arg:" + dir + "/n1-task1.json\n"), std::string::npos)
      << said;

  // In shared mode several tasks may land on one node, so the task number is in the name from the
  // start: n2-task0.json, although nobody has claimed n2 yet.
  const std::string shared = script("shared.sh", each_argument, sweep, true);
  said = run_script(shared, "n2", 0, status);
  EXPECT_NE(said.find("arg:" + dir + "/n2-task0.json\n"), std::string::npos)
      << said;
  // Each attempt writes down its node, task 0's twice now.
  EXPECT_EQ(pi_test::read_file(control + "/task0.attempts"), "n1\nn2\n");

  // A node that does not see the check file as written measures nothing.
  write_file(control + "/check", "another\n");
  said = run_script(shared, "n2", 0, status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(said.find("n2 does not see"), std::string::npos) << said;
  EXPECT_EQ(said.find("arg:"), std::string::npos) << said;
}

// A requeued attempt writes a log of its own in the folder, which others
// may write to and whose name anyone can tell: whatever stands there
// already is neither followed nor emptied, and the attempt fails saying so.
TEST_F(SlurmBatchScript, ARequeuedAttemptsLogIsItsOwnOrNotWritten) {
  const std::string task = script("task.sh", "echo measured\n", {}, true);
  const std::string precious = folder.file("precious");
  write_file(precious, "kept\n");

  int status = 0;
  // Attempt 2 sets SLURM_RESTART_COUNT to 1. With array job 5 and task 0 the log is
  // slurm-5_0.attempt2.log, and it stays there for the first case below.
  std::string said = run_script(task, "n1", 0, status, 2);
  EXPECT_EQ(status, 0) << said;
  EXPECT_NE(
      pi_test::read_file(dir + "/slurm-5_0.attempt2.log").find("measured"),
      std::string::npos);

  // A null plant means that nothing needs planting, because the run above already left attempt 2's
  // log. The other cases each use an attempt number of their own, so that their names are still
  // free.
  const struct {
    const char* name;
    int attempt;
    void (*plant)(const std::string& at, const std::string& target);
  } cases[] = {
      {"the attempt's own earlier log", 2, nullptr},
      {"a link to another file", 3,
       [](const std::string& at, const std::string& target) {
         fs::create_symlink(target, at);
       }},
      {"a link to nothing yet", 4,
       [](const std::string& at, const std::string& target) {
         // The link points to a name that does not exist. Opening it for writing in the ordinary
         // way would create that file, which is why the end of the test looks for it.
         fs::create_symlink(target + ".new", at);
       }},
      {"a FIFO", 5,
       [](const std::string& at, const std::string& /*target*/) {
         // Opening a FIFO for writing blocks until someone reads from it, and nobody does here, so
         // a script that simply opened its log would hang until run_script's 30-second limit.
         ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log =
        dir + "/slurm-5_0.attempt" + std::to_string(c.attempt) + ".log";
    if (c.plant != nullptr) c.plant(log, precious);
    said = run_script(task, "n1", 0, status, c.attempt);
    EXPECT_EQ(status, 2) << said;
    EXPECT_NE(
        said.find("something already stands where attempt " +
                  std::to_string(c.attempt) + " of task 0 writes its log, " +
                  log + ": it is neither followed nor written into"),
        std::string::npos)
        << said;
    EXPECT_EQ(said.find("measured"), std::string::npos) << said;
  }
  EXPECT_EQ(pi_test::read_file(precious), "kept\n");
  EXPECT_FALSE(fs::exists(precious + ".new"));
  // The refused second run of attempt 2 must not have emptied the log that the first one filled.
  EXPECT_NE(
      pi_test::read_file(dir + "/slurm-5_0.attempt2.log").find("measured"),
      std::string::npos);
}

// The records come in the order 2, 1, 0, as a reminder that a task's place in the result is set by
// ArrayTaskId and not by its line.
TEST(SlurmRecords, EachTaskByItsNumberFromTheFirstFieldOfItsName) {
  // Literal lines of `scontrol -o show job`, shortened, with a working folder
  // that imitates fields.
  const std::string text =
      "JobId=7 ArrayJobId=5 ArrayTaskId=2 JobName=pi_compare "
      "JobState=FAILED Reason=JobLaunchFailure ExitCode=0:9 NodeList=vm "
      "WorkDir=/x ExitCode=0:0 NodeList=evil\n"
      "JobId=6 ArrayJobId=5 ArrayTaskId=1 JobName=pi_compare "
      "JobState=FAILED Reason=NonZeroExitCode ExitCode=3:0 NodeList=vm\n"
      "JobId=5 ArrayJobId=5 ArrayTaskId=0 JobName=pi_compare "
      "JobState=COMPLETED Reason=None ExitCode=0:0 NodeList=vm\n"
      "JobId=9 ArrayJobId=5 ArrayTaskId=9 JobState=COMPLETED\n";
  // Four tasks are asked for, so numbers 0 to 3 are valid. The line for task 9 must be dropped
  // instead of being written past the end, and task 3, which has no line, still gets an entry with
  // its index.
  const std::vector<pi_compare::slurm_task> tasks =
      pi_compare::parse_task_records(text, 4);
  ASSERT_EQ(tasks.size(), 4U);
  EXPECT_EQ(tasks[0].state, "COMPLETED");
  EXPECT_EQ(tasks[0].exit_code, 0);
  EXPECT_EQ(tasks[1].exit_code, 3);
  EXPECT_EQ(tasks[1].reason, "NonZeroExitCode");
  // ExitCode reads as exit status, colon, signal: 3:0 is exit 3 and 0:9 is signal 9. The line for
  // task 2 has a second ExitCode and NodeList inside its working folder; if the last match won,
  // this would be 0 and the node "evil".
  EXPECT_EQ(tasks[2].signal, 9);
  EXPECT_EQ(tasks[2].node, "vm");
  EXPECT_FALSE(tasks[3].recorded);
  EXPECT_EQ(tasks[3].index, 3);
}

TEST(SlurmMerge, EveryTaskThatCannotBeShownIsNamedWithItsLog) {
  const pi_test::scratch_folder folder;
  pi_compare::slurm_task launch;  // its node never saw the log's folder
  launch.index = 0;
  launch.recorded = true;
  launch.node = "n1";
  launch.state = "FAILED";
  launch.reason = "JobLaunchFailure";
  launch.exit_code = 0;
  launch.signal = 53;
  // No file is created at this path, which is what makes the problem line say that the log is not
  // here.
  launch.log_path = folder.file("slurm-5_0.log");
  pi_compare::slurm_task unreadable = launch;  // ended well, file broken
  unreadable.index = 1;
  unreadable.node = "n2";
  unreadable.state = "COMPLETED";
  unreadable.reason = "None";
  unreadable.signal = 0;
  unreadable.json_path = folder.file("n2.json");
  unreadable.log_path = folder.file("slurm-5_1.log");
  // The JSON breaks off after a key, so the file exists and can be read but does not parse.
  write_file(unreadable.json_path, "{\"schema_version\": ");
  // The problem line quotes the last line that has text, passing over the blank one at the end.
  // The escape character has to come out as the four characters \x1B, since raw it could steer the
  // reader's terminal.
  write_file(unreadable.log_path, "started\nlast \x1b words\n\n");
  // Only the index is set, as for a task without any record. Having no node, it is named as plain
  // "task 2", without "on".
  pi_compare::slurm_task purged;
  purged.index = 2;

  const pi_compare::slurm_merge merged =
      pi_compare::merge_tasks({launch, unreadable, purged}, 0.05, 0);
  EXPECT_FALSE(merged.any);
  // Three tasks give four lines. The first three follow the order of the tasks; the fourth is only
  // counted here.
  ASSERT_EQ(merged.problems.size(), 4U);
  EXPECT_NE(merged.problems[0].find("task 0 on n1: failed: FAILED "
                                    "(JobLaunchFailure), Slurm could not "
                                    "start it; its log " +
                                    launch.log_path + " is not here"),
            std::string::npos)
      << merged.problems[0];
  // attempt_nodes is empty, so the task never started and its signal number says nothing about the
  // program. Mentioning it would send the reader after a crash that did not happen.
  EXPECT_EQ(merged.problems[0].find("signal"), std::string::npos);
  EXPECT_NE(merged.problems[1].find("task 1 on n2: ended well but its file "
                                    "does not load: " +
                                    unreadable.json_path),
            std::string::npos)
      << merged.problems[1];
  EXPECT_NE(merged.problems[1].find("ending 'last \\x1B words'"),
            std::string::npos)
      << merged.problems[1];
  EXPECT_NE(merged.problems[2].find("task 2: the scheduler no longer holds"),
            std::string::npos)
      << merged.problems[2];
  // The same merge gives 1 when no stop signal came and 128 plus the signal's number when one did:
  // SIGINT is 2, hence 130.
  EXPECT_EQ(pi_compare::slurm_status(merged, 0, 0), 1);
  EXPECT_EQ(pi_compare::slurm_status(merged, SIGINT, 0), 130);
}

TEST(SlurmRecords, RestartsFromScontrolAndTheRestFromAccounting) {
  // Only task 1 is in this text, so tasks 0 and 2 stay unrecorded and are left for the accounting
  // records to fill in. The two parsers must run in this order, because the second works on the
  // first one's result.
  std::vector<pi_compare::slurm_task> tasks = pi_compare::parse_task_records(
      "JobId=8 ArrayJobId=5 ArrayTaskId=1 JobState=COMPLETED Reason=None "
      "Requeue=1 Restarts=1 ExitCode=0:0 NodeList=n3\n",
      3);
  EXPECT_EQ(tasks[1].restarts, 1);
  // Literal lines of `sacct -n -P -X -o JobID,State,ExitCode,NodeList`.
  pi_compare::parse_accounting_records(
      "5_0|COMPLETED|0:0|n1\n5_1|FAILED|0:0|n9\n5_2|CANCELLED by 0|0:9|"
      "None assigned\n5_7|COMPLETED|0:0|n1\nnot|a|line\n",
      tasks);
  // Accounting fills only the gaps. Task 1 is FAILED on n9 there but keeps what scontrol said; 5_7
  // lies outside the three tasks, and the line that is no record is passed over.
  EXPECT_TRUE(tasks[0].recorded);
  EXPECT_EQ(tasks[0].node, "n1");
  EXPECT_EQ(tasks[1].node, "n3") << "scontrol's record is kept";
  // The state is cut down to its first word, from "CANCELLED by 0", and the phrase "None assigned"
  // becomes an empty node, so that later messages do not name a node called that.
  EXPECT_EQ(tasks[2].state, "CANCELLED");
  EXPECT_EQ(tasks[2].signal, 9);
  EXPECT_EQ(tasks[2].node, "");
}

// How each end is told: a signal on a started task by the signal, a lost
// node by the node, a requeue by both nodes, and a forgotten task's whole
// saved sweep shown.
TEST(SlurmMerge, EachEndIsToldAsWhatItWas) {
  const pi_test::scratch_folder folder;
  const std::string whole = pi_test::saved_fixtures + "/good_v1.json";
  pi_compare::slurm_task killed;
  killed.index = 0;
  killed.recorded = true;
  killed.node = "n3";
  killed.state = "FAILED";
  killed.reason = "JobLaunchFailure";
  killed.exit_code = 0;
  killed.signal = SIGKILL;
  // A node in this list means the script began there. That decides how a JobLaunchFailure is told:
  // here it is a signal that ended a running task, while with an empty list Slurm could not start
  // it.
  killed.attempt_nodes = {"n3"};
  killed.log_path = folder.file("slurm-5_0.log");
  // Each task below starts as a copy of an earlier one, so a field that is not set again is
  // inherited. A change to killed reaches lost, requeued, lost_anyway and started as well.
  pi_compare::slurm_task lost = killed;
  lost.index = 1;
  lost.node = "n2";
  lost.state = "NODE_FAIL";
  lost.reason = "None";
  lost.signal = 0;
  pi_compare::slurm_task requeued = lost;
  requeued.index = 2;
  requeued.node = "n1";
  requeued.state = "COMPLETED";
  requeued.restarts = 1;
  // The nodes stand in the order of the attempts, oldest first, so the message can say that n2
  // failed and the rerun was on n1.
  requeued.attempt_nodes = {"n2", "n1"};
  requeued.json_path = whole;
  requeued.label = "n1-task2";
  pi_compare::slurm_task forgotten;  // purged, its script said where it ran
  forgotten.index = 3;
  forgotten.node = "n2";
  forgotten.label = "n2-task3";
  // Requeued and forgotten share one fixture file, so only their labels, n1-task2 and n2-task3,
  // tell the two sweeps apart in the result.
  forgotten.json_path = whole;
  forgotten.log_path = folder.file("slurm-5_3.log");

  pi_compare::slurm_task stale = forgotten;  // an earlier array's file
  stale.index = 5;
  // Submission is set to the present moment, in nanoseconds since the epoch, which is later than
  // the fixture was written. Forgotten uses the same file without a submission time and is shown,
  // so the time alone makes the difference.
  stale.submitted_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  pi_compare::slurm_task lost_anyway = lost;  // submitted --requeue
  lost_anyway.index = 6;
  lost_anyway.requeue = true;
  pi_compare::slurm_task started = killed;  // no signal, yet it started
  started.index = 7;
  // With no signal to report and a node in attempt_nodes, neither "ended by" nor "could not start"
  // would be true, so this task needs a wording of its own.
  started.signal = 0;

  const pi_compare::slurm_merge merged = pi_compare::merge_tasks(
      {killed, lost, requeued, forgotten, stale, lost_anyway, started}, 0.05,
      0);
  // Both hold at once: some sweeps can be shown, and the command still has to fail because other
  // tasks did.
  EXPECT_TRUE(merged.any);
  EXPECT_TRUE(merged.failed);
  std::string said;
  for (const std::string& line : merged.problems) said += line + "\n";
  // Searches all the problem lines joined together, so the checks below do not depend on the order
  // of the lines or on which line holds the text.
  const auto told = [&said](const std::string& text) {
    EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
  };
  told("task 0: ended by SIGKILL on n3: FAILED (JobLaunchFailure)");
  told(
      "task 1 on n2: failed: NODE_FAIL (None), its node failed (submitted "
      "--no-requeue; --requeue lets Slurm rerun it on another)");
  told("task 2 was requeued 1 time: n2 failed, it reran on n1; each attempt");
  told("task 3 on n2: the scheduler no longer holds its record");
  told("its saved sweep is whole, so it is shown");
  told("shown: task 2 on n1 as n1-task2, task 3 on n2 as n2-task3");
  told(
      "task 5 on n2: the scheduler no longer holds its record, and the "
      "saved sweep " +
      whole + " is stale, written before this array was submitted: not shown");
  told(
      "task 6 on n2: failed: NODE_FAIL (None), its node failed (submitted "
      "--requeue, yet Slurm did not rerun it)");
  told(
      "task 7 on n3: failed: FAILED (JobLaunchFailure), a launch failure "
      "though it started on n3");
  EXPECT_EQ(said.find("could not start"), std::string::npos) << said;
  EXPECT_EQ(pi_compare::slurm_status(merged, 0, 0), 1);

  // Cancelled after --max-pending: named as such, and a failure.
  pi_compare::slurm_task waited;
  waited.index = 4;
  waited.recorded = true;
  waited.state = "CANCELLED";
  // The last argument tells the merge that the wait was given up. The task has no node, which is
  // why it is listed as not started.
  const pi_compare::slurm_merge given_up =
      pi_compare::merge_tasks({waited}, 0.05, 0, true);
  ASSERT_FALSE(given_up.problems.empty());
  EXPECT_EQ(given_up.problems.front(),
            "cancelled by --max-pending: task 4 (not started)");
  EXPECT_EQ(pi_compare::slurm_status(given_up, 0, 0), 1);
}

// Stand-ins for the Slurm commands that run the one task at once, on "n1",
// and keep its batch script; the array has ended when squeue is asked.
void write_clients_that_run_at_once(const std::string& folder) {
  // The empty loop leaves the last argument in $script, which is the batch script's path. The
  // task's output goes to task.log instead of the --output path, and the final echo is the bare
  // job number that --parsable would give. The folder's path goes in unquoted, so it must not
  // contain spaces.
  write_file(folder + "/sbatch",
             "#!/bin/sh\nfor script; do :; done\ncp \"$script\" " + folder +
                 "/task.sh\nSLURMD_NODENAME=n1 SLURM_ARRAY_TASK_ID=0 "
                 "SLURM_CPUS_ON_NODE=2 /bin/sh \"$script\" >" +
                 folder + "/task.log 2>&1\necho 7\n",
             true);
  // An error about an unknown job is how squeue answers once an array has left the queue, so the
  // first poll already ends the wait.
  write_file(folder + "/squeue",
             "#!/bin/sh\necho 'Invalid job id specified' >&2\nexit 1\n", true);
  write_file(folder + "/scontrol",
             "#!/bin/sh\necho 'JobId=7 ArrayJobId=7 ArrayTaskId=0 "
             "JobState=COMPLETED Reason=None ExitCode=0:0 NodeList=n1'\n",
             true);
  for (const char* client : {"scancel", "sinfo"}) {
    write_file(folder + "/" + client, "#!/bin/sh\nexit 0\n", true);
  }
}

// The page is the merged report's: a task given --html would write it too,
// racing the merge for one file.
TEST(SlurmClients, OnlyTheMergedReportWritesTheHtmlPage) {
  const pi_test::scratch_folder folder;
  write_clients_that_run_at_once(folder.path().string());
  const std::string page = folder.file("page.html");
  const pi_compare::child_result run = pi_test::run_compare(
      {"slurm", "--out", folder.file("out"), "--tasks", "1", "--html", page,
       "--bin-dir", pi_test::locations::fake_bin_dir, "--threads", "1",
       "--runs", "1", "--warmup", "0"},
      {{"PATH", folder.path().string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  EXPECT_TRUE(fs::exists(page)) << run.err;
  const std::string task = pi_test::read_file(folder.file("task.sh"));
  // Finding the quoted --bin-dir proves that options do reach the script, so the missing --html
  // below is a real omission and not the result of an empty file.
  EXPECT_NE(task.find("'--bin-dir=" +
                      std::string(pi_test::locations::fake_bin_dir) + "'"),
            std::string::npos)
      << task;
  EXPECT_EQ(task.find("--html"), std::string::npos) << task;
}

// What stands where a task writes its file, planted by someone else.
enum class planted { link, fifo };

void plant(planted what, const std::string& at, const std::string& target) {
  if (what == planted::link) {
    fs::create_symlink(target, at);
  } else {
    // ASSERT returns from this helper only, not from the test that called it, so a caller carries
    // on after a failed mkfifo.
    ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
  }
}

// Others may write into --out: a link planted under a task's name or its
// log's is followed by neither the task nor the merge, and a FIFO there
// holds up neither; each is named. A user's own --json is still followed.
TEST(SlurmClients, ALinkOrFifoUnderATasksNameIsRefusedNotFollowed) {
  for (const planted what : {planted::link, planted::fifo}) {
    SCOPED_TRACE(what == planted::link ? "link" : "fifo");
    const pi_test::scratch_folder folder;
    // The stand-in scontrol calls the task a success whatever it did, so
    // that the merge meets what stands there too.
    write_clients_that_run_at_once(folder.path().string());
    const std::string out = folder.file("out");
    fs::create_directories(out);
    const std::string precious = folder.file("precious.txt");
    write_file(precious, "kept\n");
    plant(what, out + "/n1.json", precious);
    plant(what, out + "/slurm-7_0.log", precious);
    const pi_compare::child_result run = pi_test::run_compare(
        {"slurm", "--out", out, "--tasks", "1", "--bin-dir",
         pi_test::locations::fake_bin_dir, "--threads", "1", "--runs", "1",
         "--warmup", "0"},
        {{"PATH", folder.path().string() + ":/usr/bin:/bin"}});
    EXPECT_EQ(run.exit_status, std::optional<int>(1)) << run.err;
    EXPECT_EQ(pi_test::read_file(precious), "kept\n");
    const std::string log = pi_test::read_file(folder.file("task.log"));
    EXPECT_NE(
        log.find("pi_compare: --json: cannot write " + out + "/n1.json: " +
                 (what == planted::link
                      ? "a symbolic link stands where pi_compare "
                        "writes its own file, and is not followed"
                      : "something other than a regular file")),
        std::string::npos)
        << log;
    EXPECT_NE(
        run.err.find(
            "task 0 on n1: ended well but its file " + out + "/n1.json is " +
            (what == planted::link ? "a symbolic link"
                                   : "something other than a regular file "
                                     "(a folder, a FIFO or a device)") +
            ", not read"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("its log " + out + "/slurm-7_0.log is " +
                           (what == planted::link ? "a symbolic link"
                                                  : "something other than")),
              std::string::npos)
        << run.err;
    // The merge quotes the last line of a log it reads, so "kept" would appear here if it had
    // followed the link to the precious file.
    EXPECT_EQ(run.err.find("ending 'kept'"), std::string::npos) << run.err;
    // A task that followed the link would block on the FIFO until the
    // run's timeout.
    if (HasFailure()) return;
  }

  const pi_test::scratch_folder folder;
  const std::string precious = folder.file("precious.json");
  write_file(precious, "old\n");
  plant(planted::link, folder.file("mine.json"), precious);
  const pi_compare::child_result own = pi_test::run_compare(
      {"--json", folder.file("mine.json"), "--bin-dir",
       pi_test::locations::fake_bin_dir, "--programs", "pi_serial", "--threads",
       "1", "--runs", "1", "--warmup", "0", "--quiet"});
  EXPECT_EQ(own.exit_status, std::optional<int>(0)) << own.err;
  // The link itself must survive: the output goes through it into the target instead of replacing
  // it with a regular file.
  EXPECT_TRUE(fs::is_symlink(folder.file("mine.json")));
  // rfind with position 0 looks at the very start only, so this checks that the old text has given
  // way to something that begins with a brace.
  EXPECT_EQ(pi_test::read_file(precious).rfind('{', 0), 0U);
}

// A controller that does not answer holds sbatch for minutes: Ctrl-C ends
// it at once, and since it may have queued the array, that is said.
TEST(SlurmClients, AStopSignalEndsAHungSbatchSayingItMayHaveQueued) {
  const pi_test::scratch_folder folder;
  write_clients_that_run_at_once(folder.path().string());
  const std::string started = folder.file("sbatch started");
  // The marker file is made before the sleep, so the signal is sent only once sbatch is really
  // running and not while pi_compare is still starting. With exec the sleep takes the shell's
  // place, so no child of it is left behind when it is stopped.
  write_file(folder.file("sbatch"),
             "#!/bin/sh\ntouch \"$STARTED\"\nexec sleep 300\n", true);
  // Job control, so that the background pi_compare takes SIGINT as a
  // terminal's Ctrl-C would give it, even where this test was started with
  // SIGINT ignored.
  pi_compare::child_options options;
  // The word "bash" after the script becomes $0 and the rest becomes "$@", the command to run.
  // `wait $pid` comes last, so the shell exits with pi_compare's own status.
  options.args = {"-c",
                  R"(set -m
env --default-signal=INT "$@" & pid=$!
until [ -e "$STARTED" ]; do sleep 0.01; done
kill -INT $pid
wait $pid)",
                  "bash",
                  pi_test::locations::pi_compare,
                  "slurm",
                  "--out",
                  folder.file("out"),
                  "--tasks",
                  "1",
                  "--bin-dir",
                  pi_test::locations::fake_bin_dir};
  options.env = {{"PATH", folder.path().string() + ":/usr/bin:/bin"},
                 {"STARTED", started}};
  options.timeout_seconds = 60.0;
  const pi_compare::child_result run =
      pi_compare::run_child("/bin/bash", options);
  EXPECT_EQ(run.exit_status, std::optional<int>(128 + SIGINT)) << run.err;
  EXPECT_NE(run.err.find("pi_compare: slurm: SIGINT stopped sbatch before it "
                         "answered: it may have queued the array all the "
                         "same (`squeue --me --name pi_compare` shows it)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("refused"), std::string::npos) << run.err;
  // The iterator throws if the folder does not exist, so --out must have been created and must
  // also be empty again: nothing the command wrote for the submission may stay.
  for (const auto& entry : fs::directory_iterator(folder.file("out"))) {
    ADD_FAILURE() << "left in --out: " << entry.path();
  }
}

// What a Slurm client leaves behind comes to pi_compare, the subreaper of
// all it starts: each poll of squeue leaves an orphan here, and every poll
// counts the zombies pi_compare has not reaped.
TEST(SlurmClients, WhatTheClientsLeaveBehindIsReaped) {
  const pi_test::scratch_folder folder;
  write_clients_that_run_at_once(folder.path().string());
  const std::string polls = folder.file("polls");
  // In /proc/PID/stat the state follows the closing bracket of the name, and the parent's number
  // comes next, so the pattern counts zombies whose parent also started this squeue. The subshell
  // exits at once and orphans its background child. From the fifth poll on nothing is printed, and
  // the array counts as ended.
  write_file(folder.file("squeue"),
             "#!/bin/sh\nzombies=$(cat /proc/[0-9]*/stat 2>/dev/null | "
             "grep -c \") Z $PPID \")\necho \"$zombies\" >>'" +
                 polls + "'\n( true & )\n[ \"$(wc -l <'" + polls +
                 "')\" -ge 5 ] || echo '7_0 RUNNING'\n",
             true);
  const pi_compare::child_result run = pi_test::run_compare(
      {"slurm", "--out", folder.file("out"), "--tasks", "1", "--bin-dir",
       pi_test::locations::fake_bin_dir, "--threads", "1", "--runs", "1",
       "--warmup", "0", "--quiet"},
      {{"PATH", folder.path().string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  // One line is written per poll. The first comes before squeue has left any orphan; the later
  // ones would rise above 0 if the earlier orphans were not reaped.
  EXPECT_EQ(pi_test::read_file(polls), "0\n0\n0\n0\n0\n");
}

// --until-decided takes no value: the options hold, and only the missing
// scheduler stops the command.
TEST(SlurmClients, UntilDecidedLeavesTheNextOptionItsOwn) {
  const pi_test::scratch_folder folder;
  const pi_compare::child_result run = pi_test::run_compare(
      {"slurm", "--until-decided", "--out", folder.file("D"), "--budget", "30",
       "--vary", "K=1", "--vary", "K=2", "--bin-dir",
       pi_test::locations::fake_bin_dir},
      {{"PATH", folder.path().string()}});
  // An error about the options would also give 2, so the text decides: reaching the search for
  // sbatch, in a PATH that holds only an empty folder, shows that --out was still read as an
  // option.
  EXPECT_EQ(run.exit_status, std::optional<int>(2));
  EXPECT_NE(run.err.find("not found: sbatch"), std::string::npos) << run.err;
  // With one configuration its tasks compare nothing; slurm refuses
  // --baseline, so the refusal offers configurations alone.
  const pi_compare::child_result alone = pi_test::run_compare(
      {"slurm", "--until-decided", "--out", folder.file("D"), "--budget", "30",
       "--bin-dir", pi_test::locations::fake_bin_dir});
  EXPECT_EQ(alone.exit_status, std::optional<int>(2));
  EXPECT_NE(alone.err.find("--until-decided needs several configurations "
                           "(--bin-dir LABEL=DIR, --vary)"),
            std::string::npos)
      << alone.err;
}

TEST(SlurmClients, WithoutSbatchOnPathExitTwoNamingIt) {
  const pi_test::scratch_folder folder;
  // The other four commands are present, so sbatch is the only one that can be reported as not
  // found.
  for (const char* client : {"squeue", "scancel", "scontrol", "sinfo"}) {
    write_file(folder.file(client), "#!/bin/sh\nexit 0\n", true);
  }
  pi_compare::child_options options;
  options.args = {"slurm", "--out", folder.file("out"), "--bin-dir",
                  pi_test::locations::fake_bin_dir};
  options.env = {{"PATH", folder.path().string()}};
  options.timeout_seconds = 60.0;
  const pi_compare::child_result run =
      pi_compare::run_child(pi_test::locations::pi_compare, options);
  EXPECT_EQ(run.exit_status, std::optional<int>(2));
  EXPECT_NE(run.err.find("not found: sbatch (Debian package slurm-client)"),
            std::string::npos)
      << run.err;
  // The commands are looked for before anything is created, so a refused run leaves no folder
  // behind.
  EXPECT_FALSE(fs::exists(folder.file("out")));
}

}  // namespace

// A correction for drift is for one machine across time: sweeps of two
// nodes are compared as they ran, by `slurm` and by `report --reference`
// alike, while one node's sweeps of two times are corrected.
TEST(SlurmMerge, SweepsOfOtherNodesAreNotCorrectedForDrift) {
  const pi_test::scratch_folder folder;
  // Saves a sweep as though it ran on the given node, at a speed set by scale: 115 against 100 is
  // 15 % slower. It checks with EXPECT because ASSERT needs a function that returns nothing, and
  // this one returns the path.
  const auto save = [&](const std::string& name, const char* node,
                        const char* scale) {
    std::string path = folder.file(name + ".json");
    const auto run = pi_test::run_compare(
        pi_test::short_sweep({"--label", name, "--json", path}),
        {{"FAKE_FAULT", "scaling"},
         {"FAKE_SWEEP_SCALE", scale},
         {"SLURMD_NODENAME", node}});
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    return path;
  };
  // The reference has to be saved first, so that the sweeps made while the cases are built are
  // later in time, as a drift over time requires.
  const std::string first = save("n1", "n1", "100");
  struct node_case {
    const char* name;
    std::string later;
    int status;
    const char* said;
  };
  // Both cases are equally slow, 15 % against a threshold of 5 % in the merge below. Only the node
  // differs: across nodes the slowdown counts and gives status 3, while on one node it is a shared
  // shift, which leaves nothing beyond it and gives 0.
  const std::vector<node_case> cases{
      {"another node 15 % slower", save("n2", "n2", "115"), 3,
       "not corrected for drift: the sweeps ran on different nodes, so each "
       "cell is judged against 1"},
      {"the same node 15 % slower later", save("again", "n1", "115"), 0,
       "each cell is judged on its change beyond that shift"},
  };
  for (const node_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report =
        pi_test::run_compare({"report", first, c.later, "--reference"});
    EXPECT_EQ(report.exit_status, std::optional<int>(c.status)) << report.err;
    EXPECT_NE(pi_test::unwrapped(report.out).find(c.said), std::string::npos)
        << report.out;

    // The tasks are named n1 and n2 by position in both cases, although the second case's later
    // file was saved on n1. As that case must still end with 0, the node that counts is the one in
    // the saved sweep, not the one in the task's record.
    std::vector<pi_compare::slurm_task> tasks(2);
    const std::vector<std::string> files{first, c.later};
    for (std::size_t t = 0; t < tasks.size(); ++t) {
      tasks[t].index = static_cast<int>(t);
      tasks[t].recorded = true;
      tasks[t].node = "n" + std::to_string(t + 1);
      tasks[t].label = tasks[t].node;
      tasks[t].state = "COMPLETED";
      tasks[t].reason = "None";
      tasks[t].exit_code = 0;
      tasks[t].signal = 0;
      tasks[t].json_path = files[t];
    }
    const pi_compare::slurm_merge merged =
        pi_compare::merge_tasks(tasks, 0.05, 0);
    ASSERT_TRUE(merged.any) << merged.problems.size();
    // The merge has to reach the same verdict as `report --reference` did on the same two files.
    EXPECT_EQ(pi_compare::final_status(merged.results, true).status, c.status);
  }
}
