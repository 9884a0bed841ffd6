#include <gtest/gtest.h>

#include <set>
#include <string>

#include "expected_values.hpp"
#include "support/locations.hpp"
#include "support/program_output.hpp"
#include "support/team_run.hpp"

namespace {

pi_test::checked_output run_team(int team) {
  return pi_test::checked_team_run(pi_test::locations::pi_partial_sums, team);
}

TEST(PartialSums, TeamOfOneGivesTheSerialValue) {
  EXPECT_EQ(run_team(1).computed_pi_line, pi_test::serial_pi_line);
}

// Two static blocks, i = 1 ... 5000000 and 5000001 ... 10000000, summed
// separately and added to 0.0 in either order (the same bits both ways):
// width * (p0 + p1) = 0x1.921fb54442e3cp+1 by compute_references.py.
TEST(PartialSums, TeamOfTwoGivesTheTwoBlockValueOnEveryRun) {
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(run_team(2).computed_pi_line,
              "computed pi =        3.141592653589923");
  }
}

// Three blocks of 3333334, 3333333 and 3333333 terms; the order in which the
// threads add them to 0.0 gives 0x1.921fb54442c84p+1 or 0x1.921fb54442c85p+1
// (compute_references.py).  A wrong partition, or a block lost or added twice,
// lands outside this set.
TEST(PartialSums, TeamOfThreeGivesAnAdmissibleBlockOrder) {
  const std::set<std::string> admissible{
      "computed pi =        3.141592653589727",
      "computed pi =        3.141592653589728"};
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(admissible.count(run_team(3).computed_pi_line), 1U);
  }
}

}  // namespace
