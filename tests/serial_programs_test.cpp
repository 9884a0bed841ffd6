// The serial program in both builds, run as a user runs it.
#include <gtest/gtest.h>

#include "expected_values.hpp"
#include "support/report_layout.hpp"
#include "support/run_program.hpp"

namespace {

using pi_test::check_output;
using pi_test::frame_variant;

TEST(SerialPlain, PrintsNoticeThenThreeReportLines) {
  const pi_test::program_run run = pi_test::run_program(PI_SERIAL_PLAIN, {});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  const auto checked = check_output(run.out, frame_variant::plain);
  ASSERT_TRUE(checked.ok()) << checked.problem;
  EXPECT_EQ(pi_test::split_lines(run.out).size(), 4U);
  EXPECT_EQ(checked.computed_pi_line, pi_test::serial_pi_line);
}

class SerialTeam : public ::testing::TestWithParam<int> {};

TEST_P(SerialTeam, GreetsOncePerThreadThenReportsSerialValue) {
  const int team = GetParam();
  const pi_test::program_run run = pi_test::run_with_team(PI_SERIAL, team);
  EXPECT_EQ(run.exit_status, 0);
  const auto checked = check_output(run.out, frame_variant::openmp);
  ASSERT_TRUE(checked.ok()) << checked.problem;
  EXPECT_EQ(checked.team_size, team);
  EXPECT_EQ(checked.computed_pi_line, pi_test::serial_pi_line);
}

INSTANTIATE_TEST_SUITE_P(Teams, SerialTeam, ::testing::Values(1, 3, 8));

TEST(SerialPrograms, IgnoreArguments) {
  pi_test::run_options options;
  options.args = {"--help", "-n", "5", "extra argument"};
  options.env["OMP_NUM_THREADS"] = "2";
  const std::pair<const char*, frame_variant> programs[] = {
      {PI_SERIAL, frame_variant::openmp},
      {PI_SERIAL_PLAIN, frame_variant::plain}};
  for (const auto& [path, variant] : programs) {
    const pi_test::program_run run = pi_test::run_program(path, options);
    EXPECT_EQ(run.exit_status, 0) << path;
    const auto checked = check_output(run.out, variant);
    ASSERT_TRUE(checked.ok()) << checked.problem;
    EXPECT_EQ(checked.computed_pi_line, pi_test::serial_pi_line) << path;
  }
}

}  // namespace
