/*
 * Runs pi_locked_terms at small team sizes and checks the value it prints, digit for digit with
 * one thread and within 1e-12 of pi with more.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "expected_values.hpp"
#include "support/locations.hpp"
#include "support/program_output.hpp"
#include "support/team_run.hpp"

namespace {

pi_test::checked_output run_team(int team) {
  return pi_test::checked_team_run(pi_test::locations::pi_locked_terms, team);
}

TEST(LockedTerms, TeamOfOneGivesTheSerialValue) {
  EXPECT_EQ(run_team(1).computed_pi_line, pi_test::serial_pi_line);
}

// Each run is 0.6 to 2.5 s under contention: small teams only.
TEST(LockedTerms, SmallTeamsAgreeWithPi) {
  // Threads may add in any order, which changes the rounding.
  for (const int team : {2, 3}) {
    EXPECT_NEAR(run_team(team).result, pi_test::pi_to_double, 1e-12)
        << "team of " << team;
  }
}

}  // namespace
