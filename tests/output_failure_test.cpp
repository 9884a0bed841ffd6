// A report that cannot be written is a failure, said on standard error; a
// reader that stops early is not.
#include <gtest/gtest.h>

#include <string>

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
  for (const char* path : {PI_SERIAL_PLAIN, PI_SERIAL}) {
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
  options.args = {"-c", "set -o pipefail; \"$0\" | head -n 1", PI_SERIAL};
  options.env["OMP_NUM_THREADS"] = "8";
  const pi_compare::child_result run =
      pi_compare::run_child("/bin/bash", options);
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  EXPECT_EQ(run.out.rfind("Hello World from thread = ", 0), 0U) << run.out;
}

}  // namespace
