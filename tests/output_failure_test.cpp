// A report that cannot be written is a failure, said on standard error; a
// reader that stops early is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "support/locations.hpp"
#include "support/program_output.hpp"

namespace {

struct unwritable_case {
  pi_compare::stdout_target target;
  const char* error;
};

TEST(OutputFailure, UnwritableStandardOutputExitsOneWithTheError) {
  const unwritable_case cases[] = {
      {pi_compare::stdout_target::dev_full, "No space left on device"},
      {pi_compare::stdout_target::closed, "Bad file descriptor"},
  };
  for (const char* path :
       {pi_test::locations::pi_serial_plain, pi_test::locations::pi_serial}) {
    for (const unwritable_case& c : cases) {
      pi_compare::child_options options;
      options.out = c.target;
      options.env["OMP_NUM_THREADS"] = "2";
      const pi_compare::child_result run = pi_compare::run_child(path, options);
      EXPECT_EQ(run.exit_status, std::optional<int>(1)) << path;
      EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

TEST(OutputFailure, PipeClosedByTheReaderAfterOneLineStillExitsZero) {
  pi_compare::child_options options;
  options.args = {"-c", "set -o pipefail; \"$0\" | head -n 1",
                  pi_test::locations::pi_serial};
  options.env["OMP_NUM_THREADS"] = "8";
  const pi_compare::child_result run =
      pi_compare::run_child("/bin/bash", options);
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  EXPECT_EQ(run.out.rfind("Hello World from thread = ", 0), 0U) << run.out;
}

struct gone_reader_run {
  int status = 0;  // as waitpid gives it
  std::string err;
};

// The program writes into a pipe whose only reader closed it before the
// program started, so its one write of the report meets no reader whatever
// the timing; SIGPIPE as the parent leaves it (ignored or not).
gone_reader_run run_after_the_reader_left(const char* path,
                                          bool ignore_sigpipe) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  close(out[0]);
  // Set here, before the fork: the child calls only what exec allows.
  setenv("OMP_NUM_THREADS", "2", 1);  // NOLINT(concurrency-mt-unsafe)
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) {
      _exit(126);
    }
    std::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  gone_reader_run run;
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
    run.err.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

// Nobody reads: ended by SIGPIPE like any program in a pipeline, without a
// word; with SIGPIPE ignored, the failed write is said and the status is 1.
TEST(OutputFailure, ReaderGoneBeforeTheReportEndsTheProgramQuietly) {
  for (const char* path :
       {pi_test::locations::pi_serial_plain, pi_test::locations::pi_serial}) {
    SCOPED_TRACE(path);
    const gone_reader_run killed = run_after_the_reader_left(path, false);
    ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.status;
    EXPECT_EQ(WTERMSIG(killed.status), SIGPIPE);
    EXPECT_EQ(killed.err, "");

    const gone_reader_run refused = run_after_the_reader_left(path, true);
    ASSERT_TRUE(WIFEXITED(refused.status)) << refused.status;
    EXPECT_EQ(WEXITSTATUS(refused.status), 1);
    EXPECT_NE(refused.err.find("Broken pipe"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
  }
}

}  // namespace
