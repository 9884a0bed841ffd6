// The progress line says only what it knows: how far the plan has come
// and the round, and a time left only once the round's own runs give a
// pace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "running/sweep_runner.hpp"

namespace {

pi_compare::planned_run next_run(int team, bool warmup = false) {
  pi_compare::planned_run next;
  next.program = "pi_partial_sums";
  next.team = team;
  next.warmup = warmup;
  return next;
}

TEST(ProgressLine, NoTimeLeftUntilTheRoundsOwnRunsGiveOne) {
  using pi_compare::progress_state;
  struct line_case {
    progress_state state;
    pi_compare::planned_run next;
    const char* line;
  };
  const std::vector<line_case> cases = {
      // The first runs: nothing timed yet, so no time said.
      {{0, 84, 0, 0, 0.0},
       next_run(1, true),
       "[1/84] pi_partial_sums with 1 thread (warm-up)"},
      {{2, 84, 0, 2, 1.0},
       next_run(2),
       "[3/84] pi_partial_sums with 2 threads"},
      // Three runs in 1.5 s: 0.5 s a run for the 81 left.
      {{3, 84, 0, 3, 1.5},
       next_run(4),
       "[4/84] pi_partial_sums with 4 threads, about 40 s left"},
      // With rounds to come the round is named, and the time is the least.
      {{0, 84, 1, 0, 0.0},
       next_run(1),
       "[1/84] pi_partial_sums with 1 thread, round 1"},
      {{10, 84, 1, 10, 20.0},
       next_run(1),
       "[11/84] pi_partial_sums with 1 thread, round 1, at least 148 s left"},
      // A new round starts without a time, whatever the last round's pace.
      {{84, 100, 2, 0, 0.0},
       next_run(2),
       "[85/100] pi_partial_sums with 2 threads, round 2"},
      {{86, 100, 2, 2, 9.0},
       next_run(2),
       "[87/100] pi_partial_sums with 2 threads, round 2"},
      // Less than half a second left.
      {{80, 84, 0, 80, 8.0},
       next_run(2),
       "[81/84] pi_partial_sums with 2 threads, under 1 s left"},
      {{80, 84, 1, 80, 8.0},
       next_run(2),
       "[81/84] pi_partial_sums with 2 threads, round 1"},
      // Its own pace: 3 runs in 3 s, 1 s a run for the 13 left.
      {{87, 100, 2, 3, 3.0},
       next_run(2),
       "[88/100] pi_partial_sums with 2 threads, round 2, at least 13 s left"},
  };
  for (const line_case& c : cases) {
    EXPECT_EQ(pi_compare::progress_text(c.state, c.next), c.line);
  }
  pi_compare::planned_run labelled = next_run(15);
  labelled.config = "OMP_WAIT_POLICY=active";
  EXPECT_EQ(pi_compare::progress_text({0, 2, 0, 0, 0.0}, labelled),
            "[1/2] OMP_WAIT_POLICY=active: pi_partial_sums with 15 threads");
}

}  // namespace
