// A report that cannot be written is a failure, said on standard error; a
// reader that stops early is not.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.hpp"

namespace {

struct unwritable_case {
  pi_test::stdout_target target;
  const char* error;
};

TEST(OutputFailure, UnwritableStandardOutputExitsOneWithTheError) {
  const unwritable_case cases[] = {
      {pi_test::stdout_target::dev_full, "No space left on device"},
      {pi_test::stdout_target::closed, "Bad file descriptor"},
  };
  for (const char* path : {PI_SERIAL_PLAIN, PI_SERIAL}) {
    for (const unwritable_case& c : cases) {
      pi_test::run_options options;
      options.out = c.target;
      options.env["OMP_NUM_THREADS"] = "2";
      const pi_test::program_run run = pi_test::run_program(path, options);
      EXPECT_EQ(run.exit_status, 1) << path;
      EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

TEST(OutputFailure, PipeClosedByTheReaderAfterOneLineStillExitsZero) {
  pi_test::run_options options;
  options.args = {"-c", "set -o pipefail; \"$0\" | head -n 1", PI_SERIAL};
  options.env["OMP_NUM_THREADS"] = "8";
  const pi_test::program_run run = pi_test::run_program("/bin/bash", options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Hello World from thread = ", 0), 0U) << run.out;
}

}  // namespace
