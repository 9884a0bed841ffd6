// --precision's rounds: how many extra runs a cell gets, worked out here from
// the 1/sqrt(runs) shrinking of its median's interval, the doubling limit,
// --max-runs and the time budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "running/precision_rounds.hpp"
#include "support/run_builder.hpp"

namespace {

// Six runs of pi_serial with a team of one, the whole process taking wall
// seconds each: the median's 95 % interval is the smallest and the largest
// of them, so its half-width is 0.1 of the median 1.0.
std::vector<pi_compare::run_record> six_runs(double wall) {
  const double times[] = {1.0, 0.9, 1.0, 1.1, 1.0, 1.0};
  std::vector<pi_compare::run_record> runs;
  runs.reserve(6);
  for (int k = 0; k < 6; ++k) {
    runs.push_back(pi_test::run_of("pi_serial", 1)
                       .repeat(k)
                       .seconds(times[k])
                       .wall_seconds(wall));
  }
  return runs;
}

TEST(PrecisionRounds, ExtraRunsFollowTheHalfWidthsSquareWithinEveryLimit) {
  struct round_case {
    const char* name;
    double shrink;  // the half-width reached over the one asked for
    std::optional<double> max_cell_seconds;  // each run takes 1 s
    int max_runs;
    int extra;
  };
  // ceil(6 * shrink^2) runs are needed, the 6 there subtracted, at most 6.
  const round_case cases[] = {
      {"1.2 times too wide: 9 runs", 1.2, std::nullopt, 50, 3},
      {"1.3 times too wide: 11 runs", 1.3, std::nullopt, 50, 5},
      {"twice too wide: doubled at most", 2.0, std::nullopt, 50, 6},
      {"narrow enough", 0.9, std::nullopt, 50, 0},
      {"capped by --max-runs", 1.3, std::nullopt, 8, 2},
      {"capped by the seconds left", 1.3, 8.5, 50, 2},
      {"no seconds left", 1.3, 6.5, 50, 0},
      {"seconds enough", 1.3, 20.0, 50, 5},
  };
  for (const round_case& c : cases) {
    SCOPED_TRACE(c.name);
    const pi_compare::precision_goal goal{{""},       {"pi_serial"},
                                          {1},        0.1 / c.shrink,
                                          c.max_runs, c.max_cell_seconds};
    const auto round = pi_compare::next_precision_round(six_runs(1.0), goal, 3);
    ASSERT_EQ(round.size(), static_cast<std::size_t>(c.extra));
    for (const pi_compare::planned_run& run : round) {
      EXPECT_FALSE(run.warmup);
      EXPECT_EQ(run.program, "pi_serial");
    }
  }
}

}  // namespace
