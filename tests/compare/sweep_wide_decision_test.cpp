// The exit status's sweep-wide decision: Holm's step-down on its own, and
// by simulation its false-alarm rate over many cells and its power against
// a real slowdown in one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <random>
#include <vector>

#include "analysing/baseline_comparison.hpp"
#include "stats/verdict.hpp"

namespace {

using pi_compare::cell_key;
using pi_compare::cell_samples;

// By hand: sorted 0.01, 0.02, 0.03, 0.04 of m = 4 give 4 * 0.01 = 0.04,
// 3 * 0.02 = 0.06, 2 * 0.03 = 0.06, 1 * 0.04 = 0.04 -> kept at least the
// one before: 0.04, 0.06, 0.06, 0.06.
TEST(HolmAdjusted, StepsDownAndNeverFallsBack) {
  struct holm_case {
    std::vector<double> p;
    std::vector<double> adjusted;
  };
  const std::vector<holm_case> cases{
      {{}, {}},
      {{0.3}, {0.3}},
      {{0.04, 0.01, 0.03, 0.02}, {0.06, 0.04, 0.06, 0.06}},
      // Ties keep their places; a product above 1 caps at 1.
      {{0.02, 0.02, 0.9}, {0.06, 0.06, 0.9}},
      {{0.5, 0.6}, {1.0, 1.0}},
  };
  for (const holm_case& c : cases) {
    const std::vector<double> adjusted = pi_compare::holm_adjusted(c.p);
    ASSERT_EQ(adjusted.size(), c.adjusted.size());
    for (std::size_t k = 0; k < adjusted.size(); ++k) {
      EXPECT_NEAR(adjusted[k], c.adjusted[k], 1e-12) << k;
    }
  }
}

pi_compare::cell_comparison slower_cell(double p_slower) {
  pi_compare::cell_comparison cell;
  cell.ratio = 1.2;
  cell.ratio_ci95 = pi_compare::interval{1.1, 1.3};
  cell.verdict = pi_compare::change_verdict::slower;
  cell.p_slower = p_slower;
  return cell;
}

// The cells of one comparison, each a team size of its own, in order.
std::map<pi_compare::cell_key, pi_compare::cell_comparison> cells_of(
    const std::vector<pi_compare::cell_comparison>& cells) {
  std::map<pi_compare::cell_key, pi_compare::cell_comparison> keyed;
  for (const pi_compare::cell_comparison& cell : cells) {
    keyed.emplace(pi_compare::cell_key{"", "pi_serial",
                                       static_cast<int>(keyed.size()) + 1},
                  cell);
  }
  return keyed;
}

// The k-th cell of a comparison made by cells_of.
pi_compare::cell_comparison& nth(pi_compare::baseline_comparison& comparison,
                                 std::size_t k) {
  return std::next(comparison.cells.begin(), static_cast<std::ptrdiff_t>(k))
      ->second;
}

// Every comparison the exit status is decided on is one family: a cell its
// own interval calls slower is named only if it survives the adjustment
// over all of them, and a cell without an interval is not counted in.
TEST(HolmAdjusted, NamesOnlySlowerCellsThatSurviveTheWholeFamily) {
  pi_compare::baseline_comparison first;
  pi_compare::cell_comparison inconclusive = slower_cell(0.02);
  inconclusive.verdict = pi_compare::change_verdict::inconclusive;
  const pi_compare::cell_comparison without;  // no interval, p-value 1
  first.cells = cells_of({slower_cell(0.01), inconclusive, without});
  pi_compare::baseline_comparison second;
  second.cells = cells_of({slower_cell(0.0125)});

  pi_compare::name_slower_cells({&first});
  // Alone: 2 * 0.01 = 0.02, and the inconclusive one is not named.
  EXPECT_TRUE(nth(first, 0).named_slower);
  EXPECT_FALSE(nth(first, 1).named_slower);
  EXPECT_FALSE(nth(first, 2).named_slower);
  EXPECT_FALSE(nth(first, 2).adjusted_p_slower);
  EXPECT_EQ(first.family_cells, 2U);
  EXPECT_TRUE(first.any_slower());

  // Together, three cells: 3 * 0.01 = 0.03, 2 * 0.0125 = 0.025 -> 0.03.
  pi_compare::name_slower_cells({&first, &second});
  EXPECT_EQ(first.family_cells, 3U);
  EXPECT_EQ(second.family_cells, 3U);
  EXPECT_NEAR(*nth(first, 0).adjusted_p_slower, 0.03, 1e-12);
  EXPECT_NEAR(*nth(second, 0).adjusted_p_slower, 0.03, 1e-12);
  EXPECT_TRUE(second.any_slower());

  // Slower by its own interval, but not over a family of five.
  pi_compare::baseline_comparison crowded;
  crowded.cells =
      cells_of({slower_cell(0.011), slower_cell(0.5), slower_cell(0.6),
                slower_cell(0.7), slower_cell(0.8)});
  pi_compare::name_slower_cells({&crowded});
  EXPECT_NEAR(*nth(crowded, 0).adjusted_p_slower, 0.055, 1e-12);
  EXPECT_FALSE(crowded.any_slower());
}

// Timings skewed as real ones are: a lognormal body, and now and then a
// run that lost time to the scheduler. Drawn here rather than with the
// standard distributions, whose output differs between libraries, so that
// every machine sees the same sweeps.
class skewed_noise {
 public:
  explicit skewed_noise(std::uint64_t seed) : engine_(seed) {}

  double uniform() { return static_cast<double>(engine_() >> 11U) * 0x1p-53; }

  double normal() {
    const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));
    return radius * std::cos(6.283185307179586 * uniform());
  }

 private:
  std::mt19937_64 engine_;
};

// A sweep's kinds of cell, as the main job has them: steady cheap kernels
// with many runs, noisier ones, and contended ones at six runs.
struct cell_kind {
  double spread;       // sigma of the lognormal body
  double stall_share;  // how often a run stalls
  double stall;        // by up to this fraction of its time
  int runs;
};
constexpr cell_kind steady{0.015, 0.10, 0.2, 12};
constexpr cell_kind noisy{0.05, 0.15, 0.4, 10};
constexpr cell_kind contended{0.15, 0.20, 0.6, 6};

const cell_kind& kind_of(int cell) {
  switch (cell % 5) {
    case 3:
      return noisy;
    case 4:
      return contended;
    default:
      return steady;
  }
}

struct rates {
  double exit_3 = 0.0;    // the sweep-wide decision names a cell
  double per_cell = 0.0;  // some cell's own verdict is "slower"
};

// How the second sweep's machine differs: every cell `shift` slower, each
// cell besides by a lognormal factor of its own (sigma `scatter`, as two
// sweeps of one build differ in placement, clock and memory), and whether
// the comparison corrects for the shift the cells share.
struct machine_move {
  double shift = 0.0;
  bool corrected = true;
  double scatter = 0.0;
};

// Repetitions of a sweep compared with another: every cell drawn alike on
// both sides, except that cell 0 (a steady one) is `slowdown` slower in the
// second, and the machine moved every cell of it. threshold as --threshold
// gives it.
rates simulate(int cells, int repetitions, double slowdown, double threshold,
               std::uint64_t seed, machine_move machine = {}) {
  skewed_noise noise(seed);
  int named = 0;
  int called = 0;
  for (int r = 0; r < repetitions; ++r) {
    cell_samples before;
    cell_samples after;
    for (int c = 0; c < cells; ++c) {
      const cell_kind& kind = kind_of(c);
      const auto draw = [&](double factor) {
        double time = 0.01 * factor * std::exp(kind.spread * noise.normal());
        if (noise.uniform() < kind.stall_share) {
          time *= 1.0 + kind.stall * noise.uniform();
        }
        return time;
      };
      const cell_key key{"", "pi_partial_sums", c + 1};
      // Drawn only where asked, so that the other cases see the sweeps
      // they were measured on.
      const double own = machine.scatter > 0.0
                             ? std::exp(machine.scatter * noise.normal())
                             : 1.0;
      const double factor =
          (c == 0 ? 1.0 + slowdown : 1.0) * (1.0 + machine.shift) * own;
      for (int k = 0; k < kind.runs; ++k) {
        before[key].push_back(draw(1.0));
        after[key].push_back(draw(factor));
      }
    }
    pi_compare::comparison_settings settings;
    settings.threshold = threshold;
    settings.correct_drift = machine.corrected;
    // A sweep's bootstrap seed follows its own seed.
    settings.bootstrap.seed = seed + static_cast<std::uint64_t>(r);
    const pi_compare::baseline_comparison comparison =
        pi_compare::compare_to_baseline(before, after, settings);
    named += comparison.any_slower() ? 1 : 0;
    bool any_called = false;
    for (const auto& [key, cell] : comparison.cells) {
      any_called =
          any_called || cell.verdict == pi_compare::change_verdict::slower;
    }
    called += any_called ? 1 : 0;
  }
  return {static_cast<double>(named) / repetitions,
          static_cast<double>(called) / repetitions};
}

// An A/A comparison (a sweep against one just like it) must exit 3 in at
// most about 5 % of repetitions, however many cells it has. The goal is
// 5 %; the tolerance is 7.5 %, about 2.5 binomial standard deviations above
// it at 400 repetitions (1.4 at 150), so a rule that held 5 % would not fail
// here by chance, while one that decides cell by cell (11 to 60 % in the
// same draws, printed beside) fails at once. The fixed seed makes every run
// of the test see the same sweeps: measured 0.5 % of 400 at 20 cells, 0.7 %
// of 150 at 60, and 2.0 % of 150 at 60 cells with a threshold too small to
// help, so Holm's step-down alone holds the rate. A real 10 % slowdown in
// one steady cell must still be caught in most repetitions (at least 60 %),
// though the decision asks its interval to clear 1 + the threshold, half
// the change: measured 79 % of 100 at 20 cells and 70 % of 100 at 60. That
// stricter per-cell verdict names some cell of 60 in 9 % of A/A sweeps.
TEST(SweepWideDecision, FewFalseAlarmsAcrossManyCellsAndARealSlowdownCaught) {
  struct simulation_case {
    const char* name;
    int cells;
    int repetitions;
    double slowdown;
    double threshold;
    double most_exit_3;   // at most this share exits 3
    double least_exit_3;  // at least this share does
    // Cell by cell at 95 % at least this share would exit 3: the draws are
    // hard enough that the adjustment, not gentle noise, keeps the rate down.
    double least_per_cell;
  };
  const std::vector<simulation_case> cases{
      {"A/A, 20 cells", 20, 400, 0.0, 0.05, 0.075, 0.0, 0.0},
      {"A/A, 60 cells", 60, 150, 0.0, 0.05, 0.075, 0.0, 0.05},
      {"A/A, 60 cells, no help from the threshold", 60, 150, 0.0, 1e-4, 0.075,
       0.0, 0.3},
      {"10 % slower in one of 20 cells", 20, 100, 0.10, 0.05, 1.0, 0.6, 0.0},
      {"10 % slower in one of 60 cells", 60, 100, 0.10, 0.05, 1.0, 0.6, 0.0},
  };
  for (const simulation_case& c : cases) {
    SCOPED_TRACE(c.name);
    const rates found =
        simulate(c.cells, c.repetitions, c.slowdown, c.threshold, 20240601);
    std::cout << c.name << ": exit 3 in " << found.exit_3 * 100 << " % of "
              << c.repetitions
              << " repetitions (cell by cell at 95 %: " << found.per_cell * 100
              << " %)\n";
    EXPECT_LE(found.exit_3, c.most_exit_3);
    EXPECT_GE(found.exit_3, c.least_exit_3);
    EXPECT_GE(found.per_cell, c.least_per_cell);
  }
}

struct drift_case {
  const char* name;
  double slowdown;
  machine_move machine;
  double most_exit_3;
  double least_exit_3;
};

// 15 cells of the three kinds, 200 repetitions of each case.
void expect_rates(const std::vector<drift_case>& cases) {
  for (const drift_case& c : cases) {
    SCOPED_TRACE(c.name);
    const rates found =
        simulate(15, 200, c.slowdown, 0.05, 20251225, c.machine);
    std::cout << c.name << ": exit 3 in " << found.exit_3 * 100
              << " % of 200 repetitions\n";
    EXPECT_LE(found.exit_3, c.most_exit_3);
    EXPECT_GE(found.exit_3, c.least_exit_3);
  }
}

// A machine that runs every cell 15 % slower than when the baseline was
// made would fail nearly every sweep judged against 1 (measured below,
// printed); judged against the shift the cells share, an unchanged build
// exits 3 in at most about 5 % of repetitions (tolerance 7.5 %, as above),
// and a real 10 % slowdown in one steady cell on top of the shift is still
// caught in most (at least 60 %, as without the shift).
TEST(SweepWideDecision, AMachineThatMovedIsCorrectedForAndAChangeStillCaught) {
  expect_rates({
      {"15 % drift, judged against 1", 0.0, {0.15, false}, 1.0, 0.9},
      {"15 % drift, corrected", 0.0, {0.15, true}, 0.075, 0.0},
      {"15 % drift and 10 % slower in one cell, corrected",
       0.10,
       {0.15, true},
       1.0,
       0.6},
  });
}

// Two sweeps of one build, one after the other, differ cell by cell by more
// than each cell's runs show. Each cell of the second moved by its own 10 %
// (lognormal sigma), with or without a drift of 15 % on top: judged with
// the scatter the cells show, an unchanged build exits 3 in at most about
// 5 % (tolerance 7.5 %); judged without it, in 89 % of the same draws. A
// cell 80 % slower, well beyond that scatter, is still caught in most (at
// least 60 %). Measured: 3 %, 3 % and 72.5 %.
TEST(SweepWideDecision, CellsThatDifferBetweenSweepsAreJudgedWithTheirScatter) {
  expect_rates({
      {"cells 10 % apart", 0.0, {0.0, true, 0.10}, 0.075, 0.0},
      {"cells 10 % apart, 15 % drift", 0.0, {0.15, true, 0.10}, 0.075, 0.0},
      {"cells 10 % apart and 80 % slower in one",
       0.80,
       {0.0, true, 0.10},
       1.0,
       0.6},
  });
}

}  // namespace
