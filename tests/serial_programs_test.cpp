// The serial program in both builds, run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "expected_values.hpp"
#include "support/locations.hpp"
#include "support/program_output.hpp"

namespace {

using pi_compare::frame_variant;
using pi_test::check_output;

TEST(SerialPlain, PrintsNoticeThenThreeReportLines) {
  const pi_compare::child_result run =
      pi_compare::run_child(pi_test::locations::pi_serial_plain, {});
  EXPECT_EQ(run.exit_status, std::optional<int>(0));
  EXPECT_EQ(run.err, "");
  const auto checked = check_output(run.out, frame_variant::plain);
  // Stops here on a bad layout, because computed_pi_line is then left empty and the comparison
  // below would only add noise.
  ASSERT_TRUE(checked.ok()) << checked.problem;
  // The notice and three report lines; the plain layout has no omp_get_wtime line.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4);
  EXPECT_EQ(checked.computed_pi_line, pi_test::serial_pi_line);
}

class SerialTeam : public ::testing::TestWithParam<int> {};

TEST_P(SerialTeam, GreetsOncePerThreadThenReportsSerialValue) {
  const int team = GetParam();
  const pi_compare::child_result run =
      pi_test::run_with_team(pi_test::locations::pi_serial, team);
  EXPECT_EQ(run.exit_status, std::optional<int>(0));
  const auto checked = check_output(run.out, frame_variant::openmp);
  ASSERT_TRUE(checked.ok()) << checked.problem;
  // check_output takes the team size from the greetings themselves, so the size asked for has to
  // be compared here.
  EXPECT_EQ(checked.team_size, team);
  // The same text at 1, 3 and 8 threads: the team size may change the greetings but not one
  // printed digit of the sum.
  EXPECT_EQ(checked.computed_pi_line, pi_test::serial_pi_line);
}

INSTANTIATE_TEST_SUITE_P(Teams, SerialTeam, ::testing::Values(1, 3, 8),
                         [](const auto& test_info) {
                           // Names the cases TeamOf1, TeamOf3 and TeamOf8.
                           return "TeamOf" + std::to_string(test_info.param);
                         });

TEST(SerialPrograms, IgnoreArguments) {
  pi_compare::child_options options;
  options.args = {"--help", "-n", "5", "extra argument"};
  options.env["OMP_NUM_THREADS"] = "2";
  // One set of options serves both builds, so the plain one must also print its notice and no
  // greeting with OMP_NUM_THREADS set.
  const std::pair<const char*, frame_variant> programs[] = {
      {pi_test::locations::pi_serial, frame_variant::openmp},
      {pi_test::locations::pi_serial_plain, frame_variant::plain}};
  for (const auto& [path, variant] : programs) {
    const pi_compare::child_result run = pi_compare::run_child(path, options);
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << path;
    const auto checked = check_output(run.out, variant);
    ASSERT_TRUE(checked.ok()) << checked.problem;
    EXPECT_EQ(checked.computed_pi_line, pi_test::serial_pi_line) << path;
  }
}

}  // namespace
