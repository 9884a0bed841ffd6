#include <gtest/gtest.h>

#include <cmath>

#include "expected_values.hpp"
#include "support/locations.hpp"
#include "support/program_output.hpp"

namespace {

pi_test::checked_output run_team(int team) {
  const pi_compare::child_result run =
      pi_test::run_with_team(PI_LOCKED_TERMS, team);
  EXPECT_EQ(run.exit_status, std::optional<int>(0));
  auto checked =
      pi_test::check_output(run.out, pi_compare::frame_variant::openmp);
  EXPECT_TRUE(checked.ok()) << checked.problem;
  EXPECT_EQ(checked.team_size, team);
  return checked;
}

TEST(LockedTerms, TeamOfOneGivesTheSerialValue) {
  EXPECT_EQ(run_team(1).computed_pi_line, pi_test::serial_pi_line);
}

// Each run is 0.6 to 2.5 s under contention: small teams only.
TEST(LockedTerms, SmallTeamsAgreeWithPi) {
  for (const int team : {2, 3}) {
    EXPECT_NEAR(run_team(team).result, pi_test::pi_to_double, 1e-12)
        << "team of " << team;
  }
}

}  // namespace
