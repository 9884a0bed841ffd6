// Comparing against a baseline: verdicts on synthetic sweeps, cells on one
// side only, which runs count, and set-up differences.
#include "analysing/baseline_comparison.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "support/run_builder.hpp"
#include "writing/drift_text.hpp"

namespace {

using pi_compare::baseline_comparison;
using pi_compare::cell_comparison;
using pi_compare::cell_key;
using pi_compare::change_verdict;
using pi_compare::run_record;
using pi_test::run_of;

std::vector<run_record> sweep_of(const std::string& program, int team,
                                 const std::vector<double>& seconds) {
  std::vector<run_record> runs;
  runs.reserve(seconds.size());
  for (const double value : seconds) {
    runs.push_back(run_of(program, team).seconds(value));
  }
  return runs;
}

std::vector<double> scaled(const std::vector<double>& values, double factor) {
  std::vector<double> result;
  result.reserve(values.size());
  for (const double value : values) result.push_back(value * factor);
  return result;
}

// About +-2 % around 10 ms, as a bound kernel's runs spread.
const std::vector<double> steady{0.0100, 0.0102, 0.0098, 0.0101, 0.0099,
                                 0.0100, 0.0103, 0.0097, 0.0100, 0.0101};
// About +-0.3 %: so steady that a 3 % shift is well outside the noise.
const std::vector<double> very_steady{0.01000, 0.01003, 0.00997, 0.01001,
                                      0.00999, 0.01000, 0.01002, 0.00998};
// Runs that now and then lose a scheduler tick.
const std::vector<double> bimodal{0.010, 0.020, 0.010, 0.020, 0.011,
                                  0.019, 0.010, 0.021, 0.012, 0.020};

baseline_comparison compared_sweeps(const std::vector<run_record>& baseline,
                                    const std::vector<run_record>& current) {
  return pi_compare::compare_to_baseline(pi_compare::kernel_samples(baseline),
                                         pi_compare::kernel_samples(current),
                                         {});
}

enum class interval_side { above_1, takes_in_1, below_1 };

interval_side side_of_1(const pi_compare::interval& bounds) {
  if (bounds.low > 1.0) return interval_side::above_1;
  if (bounds.high < 1.0) return interval_side::below_1;
  return interval_side::takes_in_1;
}

// The side of 1 the interval falls on is checked too, so that each row shows
// which condition decides it: a 3 % shift is outside the noise but under
// the threshold, a noisy third is over the threshold but within the noise.
TEST(BaselineComparison, VerdictNeedsTheIntervalAndTheThreshold) {
  struct verdict_case {
    const char* name;
    std::vector<double> baseline;
    std::vector<double> current;
    interval_side side;
    change_verdict expected;
  };
  const std::vector<verdict_case> cases{
      {"unchanged", steady, steady, interval_side::takes_in_1,
       change_verdict::no_change},
      {"20 % slower", steady, scaled(steady, 1.2), interval_side::above_1,
       change_verdict::slower},
      {"20 % faster", steady, scaled(steady, 0.8), interval_side::below_1,
       change_verdict::faster},
      {"3 % slower, below the 5 % threshold", very_steady,
       scaled(very_steady, 1.03), interval_side::above_1,
       change_verdict::no_change},
      {"3 % faster, below the 5 % threshold", very_steady,
       scaled(very_steady, 0.97), interval_side::below_1,
       change_verdict::no_change},
      // The median moves from 15 to 20 ms, but either sample's median can
      // land in either mode.
      {"a third slower, within the noise", bimodal, scaled(bimodal, 1.33),
       interval_side::takes_in_1, change_verdict::inconclusive},
  };
  for (const verdict_case& c : cases) {
    SCOPED_TRACE(c.name);
    const baseline_comparison comparison =
        compared_sweeps(sweep_of("pi_partial_sums", 2, c.baseline),
                        sweep_of("pi_partial_sums", 2, c.current));
    ASSERT_EQ(comparison.cells.size(), 1U);
    EXPECT_TRUE(comparison.new_only.empty());
    EXPECT_TRUE(comparison.baseline_only.empty());
    const auto& [key, cell] = *comparison.cells.begin();
    EXPECT_EQ(key, (cell_key{"", "pi_partial_sums", 2}));
    EXPECT_EQ(cell.baseline_runs, c.baseline.size());
    EXPECT_EQ(cell.new_runs, c.current.size());
    ASSERT_TRUE(cell.ratio);
    ASSERT_TRUE(cell.ratio_ci95);
    EXPECT_DOUBLE_EQ(*cell.ratio, cell.new_median / cell.baseline_median);
    EXPECT_LE(cell.ratio_ci95->low, *cell.ratio);
    EXPECT_GE(cell.ratio_ci95->high, *cell.ratio);
    EXPECT_EQ(side_of_1(*cell.ratio_ci95), c.side);
    EXPECT_EQ(cell.verdict, c.expected)
        << cell.verdict_words() << ", ratio " << *cell.ratio << " in ["
        << cell.ratio_ci95->low << ", " << cell.ratio_ci95->high << "]";
    EXPECT_EQ(cell.reason, "");
    EXPECT_EQ(comparison.any_slower(), c.expected == change_verdict::slower);
  }
}

// Each condition alone must not make a call, and "no change" needs the
// whole interval within the threshold: an interval the data leave wide is
// inconclusive, not the same.
TEST(BaselineComparison, JudgeAtTheEdges) {
  struct judge_case {
    double ratio;
    double low;
    double high;
    change_verdict expected;
  };
  const std::vector<judge_case> cases{
      {1.20, 1.10, 1.30, change_verdict::slower},
      {1.20, 0.99, 1.30, change_verdict::inconclusive},  // takes in 1
      {1.20, 1.00, 1.30,
       change_verdict::inconclusive},  // touching 1 is not above
      // Beyond 1 but reaching within the threshold: a change is shown, one
      // as large as the threshold is not, whatever the ratio itself.
      {1.05, 1.01, 1.08, change_verdict::slightly_slower},
      {1.04, 1.01, 1.08, change_verdict::slightly_slower},
      {1.079, 1.03, 1.85, change_verdict::slightly_slower},
      {1.20, 1.05, 1.30, change_verdict::slightly_slower},  // touching 1 + t
      {1.20, 1.0501, 1.30, change_verdict::slower},
      {0.80, 0.70, 0.90, change_verdict::faster},
      {0.80, 0.70, 0.95, change_verdict::slightly_faster},  // touching 1 - t
      {0.80, 0.70, 0.9499, change_verdict::faster},
      {0.80, 0.70, 1.01, change_verdict::inconclusive},
      {0.96, 0.92, 0.99, change_verdict::slightly_faster},
      // Within +-5 %, ends included: shown to be no change, even where the
      // interval excludes 1 (a real shift, but under the threshold).
      {1.00, 0.95, 1.05, change_verdict::no_change},
      {1.03, 1.01, 1.04, change_verdict::no_change},
      {0.98, 0.96, 0.99, change_verdict::no_change},
      // The cases the issue found called "no change": the data cannot tell.
      {0.682, 0.360, 2.714, change_verdict::inconclusive},
      {0.999, 0.272, 1.010, change_verdict::inconclusive},
      {1.00, 0.9499, 1.02, change_verdict::inconclusive},
      {1.00, 0.98, 1.0501, change_verdict::inconclusive},
  };
  for (const judge_case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.ratio << " in [" << c.low << ", " << c.high << "]");
    EXPECT_EQ(pi_compare::judge(c.ratio, {c.low, c.high}, 0.05), c.expected);
  }
}

// The words carry the threshold they were judged at, so that a reader of
// any output sees how much the change is short of.
TEST(BaselineComparison, VerdictWordsNameTheThreshold) {
  const std::vector<std::pair<change_verdict, const char*>> cases{
      {change_verdict::slower, "slower"},
      {change_verdict::slightly_slower, "slower (not shown beyond 2.5%)"},
      {change_verdict::slightly_faster, "faster (not shown beyond 2.5%)"},
      {change_verdict::no_change, "no change"},
  };
  for (const auto& [verdict, words] : cases) {
    EXPECT_EQ(pi_compare::verdict_name(verdict, 0.025), words);
  }
}

TEST(BaselineComparison, TooFewRunsAreInconclusiveWithAReason) {
  struct few_case {
    std::vector<double> baseline;
    std::vector<double> current;
    std::string reason;
  };
  const std::vector<few_case> cases{
      {{0.010}, {0.020, 0.021, 0.019}, "1 valid run in the baseline"},
      {{0.010, 0.011}, {0.020}, "1 valid run in the new sweep"},
      {{0.0, 0.0, 0.0}, {0.020, 0.021}, "a baseline time is zero"},
  };
  for (const few_case& c : cases) {
    SCOPED_TRACE(c.reason);
    const baseline_comparison comparison =
        compared_sweeps(sweep_of("pi_serial", 1, c.baseline),
                        sweep_of("pi_serial", 1, c.current));
    ASSERT_EQ(comparison.cells.size(), 1U);
    const cell_comparison& cell = comparison.cells.begin()->second;
    EXPECT_EQ(cell.verdict, change_verdict::inconclusive);
    EXPECT_FALSE(cell.ratio_ci95);
    EXPECT_FALSE(cell.detectable);
    EXPECT_FALSE(cell.adjusted_p_slower);
    EXPECT_EQ(cell.reason, c.reason);
    EXPECT_FALSE(comparison.any_slower());
  }
}

// A cell whose every counted run failed was run, so it stays a cell with no
// valid run rather than going missing; a warm-up makes no cell at all.
TEST(BaselineComparison, OnlyValidCountedRunsAreSamples) {
  struct invalid_case {
    const char* name;
    void (*spoil)(run_record&);
    bool counted;
  };
  const std::vector<invalid_case> cases{
      {"warm-up", [](run_record& run) { run.plan.warmup = true; }, false},
      {"non-zero exit", [](run_record& run) { run.child.exit_status = 1; },
       true},
      {"killed by a signal",
       [](run_record& run) {
         run.child.exit_status.reset();
         run.child.signal = 9;
       },
       true},
      {"timed out", [](run_record& run) { run.child.timed_out = true; }, true},
      {"report not parsed", [](run_record& run) { run.report.reset(); }, true},
  };
  for (const invalid_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<run_record> runs = sweep_of("pi_serial", 1, {0.010, 0.012});
    run_record among_valid = run_of("pi_serial", 1).seconds(5.0);
    c.spoil(among_valid);
    runs.insert(runs.begin() + 1, among_valid);
    run_record alone = run_of("pi_serial", 4).seconds(5.0);
    c.spoil(alone);
    runs.push_back(alone);

    pi_compare::cell_samples expected{{{"", "pi_serial", 1}, {0.010, 0.012}}};
    if (c.counted) expected[{"", "pi_serial", 4}] = {};
    EXPECT_EQ(pi_compare::kernel_samples(runs), expected);
  }
}

TEST(BaselineComparison, CellsOnOneSideAreListedOnThatSide) {
  std::vector<run_record> baseline = sweep_of("pi_serial", 1, steady);
  for (const run_record& run : sweep_of("pi_serial", 2, steady)) {
    baseline.push_back(run);
  }
  std::vector<run_record> current = sweep_of("pi_serial", 1, steady);
  for (const run_record& run : sweep_of("pi_locked_terms", 1, steady)) {
    current.push_back(run);
  }
  const baseline_comparison comparison = compared_sweeps(baseline, current);
  ASSERT_EQ(comparison.cells.size(), 1U);
  EXPECT_EQ(comparison.cells.begin()->first, (cell_key{"", "pi_serial", 1}));
  EXPECT_EQ(comparison.baseline_only,
            (std::vector<cell_key>{{"", "pi_serial", 2}}));
  EXPECT_EQ(comparison.new_only,
            (std::vector<cell_key>{{"", "pi_locked_terms", 1}}));
}

// The same program and team under another configuration is another cell.
TEST(BaselineComparison, ConfigurationLabelIsPartOfTheCell) {
  const auto labelled = [](const std::string& config) {
    std::vector<run_record> runs = sweep_of("pi_serial", 1, steady);
    for (run_record& run : runs) run.plan.config = config;
    return runs;
  };
  const baseline_comparison comparison = pi_compare::compare_to_baseline(
      pi_compare::kernel_samples(labelled("bound")),
      pi_compare::kernel_samples(labelled("unbound")), {});
  EXPECT_TRUE(comparison.cells.empty());
  EXPECT_EQ(comparison.baseline_only,
            (std::vector<cell_key>{{"bound", "pi_serial", 1}}));
  EXPECT_EQ(comparison.new_only,
            (std::vector<cell_key>{{"unbound", "pi_serial", 1}}));
}

// Nine cells of very steady runs whose new sweep moved each by
// exp(step * (c - 4)) and the cells in changed by half again: the scatter is
// what the residuals show beyond runs that explain none of it, and the cells
// are judged with it.
TEST(BaselineComparison, CellsApartBeyondTheirRunsAreJudgedWithThatScatter) {
  struct scatter_case {
    const char* name;
    double step;
    std::vector<int> changed;
    double scatter;  // expected, and to within 0.005
  };
  // Residuals 0, +-step, ..., +-4 step about the median: the median of their
  // sizes is 2 step, which a normal's reaches at 0.6745 sigma.
  const std::vector<scatter_case> cases{
      {"alike", 0.0, {}, 0.0},
      {"two cells changed, the rest alike", 0.0, {2, 6}, 0.0},
      {"apart beyond their runs", 0.02, {}, 0.04 / 0.6745},
      {"apart, and two changed besides", 0.02, {7, 8}, 0.04 / 0.6745},
  };
  for (const scatter_case& c : cases) {
    SCOPED_TRACE(c.name);
    pi_compare::cell_samples before;
    pi_compare::cell_samples after;
    for (int k = 0; k < 9; ++k) {
      const cell_key key{"", "pi_partial_sums", k + 1};
      const bool changed =
          std::find(c.changed.begin(), c.changed.end(), k) != c.changed.end();
      before[key] = very_steady;
      after[key] = scaled(very_steady,
                          std::exp(c.step * (k - 4)) * (changed ? 1.5 : 1.0));
    }
    pi_compare::baseline_comparison comparison =
        pi_compare::compare_to_baseline(before, after, {});
    ASSERT_TRUE(comparison.drift);
    EXPECT_NEAR(comparison.drift->cell_scatter, c.scatter, 0.005);
    pi_compare::name_slower_cells({&comparison});
    // Said where there is one, with the rest of the drift.
    const std::vector<std::string> said = pi_compare::drift_sentences(
        {"old.json", "old", "new", 0.05, {}, comparison});
    const std::string scatter_words =
        "the cells differ between the two sweeps by about ";
    EXPECT_EQ(said.size(), c.scatter > 0.0 ? 1U : 0U);
    if (c.scatter > 0.0 && !said.empty()) {
      EXPECT_EQ(said.front(), scatter_words +
                                  "6.11% more than their runs "
                                  "show, and each cell's interval "
                                  "carries that too");
    }
    for (const auto& [key, cell] : comparison.cells) {
      // Only a change of half again stands out of the scatter.
      const bool changed = std::find(c.changed.begin(), c.changed.end(),
                                     key.team - 1) != c.changed.end();
      EXPECT_EQ(cell.named_slower, changed) << key.team;
    }
  }
}

pi_compare::sweep_setup example_setup() {
  pi_compare::sweep_setup setup;
  setup.machine.cpu_model = "AMD EPYC";
  setup.machine.usable_cpu_count = 15;
  setup.machine.load_average = 0.5;
  setup.machine.openmp_environment = {{"OMP_PROC_BIND", "true"}};
  setup.machine.compiler = "GNU 12.2.0";
  setup.machine.build_type = "Release";
  setup.machine.build_flags = "-O3 -DNDEBUG";
  setup.machine.date_utc = "2024-06-01T12:00:00Z";
  setup.machine.host = "node1";
  setup.tool_version = "0.1.0";
  setup.placement = "OMP_PROC_BIND=true (pi_compare's choice)";
  return setup;
}

TEST(BaselineComparison, SetupDifferencesNameEveryChangedField) {
  struct setup_case {
    const char* name;
    void (*change)(pi_compare::sweep_setup&);
    std::vector<std::string> expected;
  };
  const std::vector<setup_case> cases{
      {"the same machine another day",
       [](pi_compare::sweep_setup& s) {
         s.machine.date_utc = "2024-06-02T08:00:00Z";
       },
       {}},
      // Other work on the machine moves every time, so it is said; a tenth
      // is what shows.
      {"another load",
       [](pi_compare::sweep_setup& s) { s.machine.load_average = 3.04; },
       {"load average: 0.5 -> 3.0"}},
      {"a load within a tenth",
       [](pi_compare::sweep_setup& s) { s.machine.load_average += 0.01; },
       {}},
      {"another node",
       [](pi_compare::sweep_setup& s) { s.machine.host = "node2"; },
       {"node: node1 -> node2"}},
      // A file saved before the node was is taken as the same machine's.
      {"no node saved",
       [](pi_compare::sweep_setup& s) { s.machine.host.clear(); },
       {}},
      {"another --env and warm-up",
       [](pi_compare::sweep_setup& s) {
         s.env = {{"OMP_WAIT_POLICY", "active"}};
         s.warmup = 2;
       },
       {"--env: \"\" -> OMP_WAIT_POLICY=active", "warm-up runs: 0 -> 2"}},
      {"another CPU and core count",
       [](pi_compare::sweep_setup& s) {
         s.machine.cpu_model = "Intel Xeon";
         s.machine.usable_cpu_count = 8;
       },
       {"CPU model: AMD EPYC -> Intel Xeon", "cores: 15 -> 8"}},
      {"OpenMP variables changed, added and removed",
       [](pi_compare::sweep_setup& s) {
         s.machine.openmp_environment = {{"OMP_WAIT_POLICY", "passive"},
                                         {"GOMP_SPINCOUNT", ""}};
       },
       {"GOMP_SPINCOUNT: (unset) -> \"\"", "OMP_PROC_BIND: true -> (unset)",
        "OMP_WAIT_POLICY: (unset) -> passive"}},
      {"build and sweep settings",
       [](pi_compare::sweep_setup& s) {
         s.machine.compiler = "Clang 14.0.6";
         s.machine.build_type = "Debug";
         s.machine.build_flags = "-g";
         s.tool_version = "0.2.0";
         s.placement = "unbound";
         s.label = "after";
       },
       {"compiler: GNU 12.2.0 -> Clang 14.0.6", "build type: Release -> Debug",
        "build flags: -O3 -DNDEBUG -> -g", "pi_compare version: 0.1.0 -> 0.2.0",
        "placement: OMP_PROC_BIND=true (pi_compare's choice) -> unbound",
        "label: \"\" -> after"}},
  };
  for (const setup_case& c : cases) {
    SCOPED_TRACE(c.name);
    pi_compare::sweep_setup current = example_setup();
    c.change(current);
    EXPECT_EQ(pi_compare::setup_differences(example_setup(), current),
              c.expected);
  }
}

}  // namespace
