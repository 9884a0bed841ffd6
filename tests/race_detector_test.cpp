// Built only under the thread sanitizer: a clean run of the real programs
// means something only if the detector reports a real race.
#include <gtest/gtest.h>

#include <string>

#include "support/locations.hpp"
#include "support/program_output.hpp"

namespace {

TEST(RaceDetector, ReportsASumUpdatedOutsideTheCriticalConstruct) {
  const pi_compare::child_result run =
      pi_test::run_with_team(pi_test::locations::unlocked_sum, 4);
  EXPECT_NE(run.exit_status, std::optional<int>(0));
  EXPECT_NE(run.err.find("WARNING: ThreadSanitizer: data race"),
            std::string::npos)
      << run.err;
}

}  // namespace
