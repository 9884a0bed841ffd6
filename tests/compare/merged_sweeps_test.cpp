// Saved sweeps merged for `pi_compare report`: sweeps of different shapes
// keep every run in file order, each violation points at the run that broke
// the invariant, and every configuration is named by its sweep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysing/sweep_analysis.hpp"
#include "support/run_builder.hpp"

namespace {

using pi_compare::run_record;
using pi_compare::saved_sweep;
using pi_test::run_of;

// Lies about 9.3e-5 below pi, far beyond the 1e-12 tolerance, so no rounding along the way can
// bring a run holding it back within the limit.
constexpr double far_off = 3.1415;  // breaks within-1e-12-of-pi

// Builds a sweep in memory as if it had been loaded from a file. It records no violation, even for
// runs holding far_off, so the violations the tests see on a merged sweep come from the merge
// itself.
saved_sweep sweep_of(const std::string& label,
                     const std::vector<std::string>& programs,
                     const std::vector<int>& teams,
                     std::vector<run_record> runs) {
  saved_sweep sweep;
  sweep.label = label;
  sweep.context.programs = programs;
  sweep.context.threads = teams;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    // The order restarts at 0 in each sweep, so merged sweeps bring the same numbers twice: runs 0
    // to 2 of one sweep and 0 to 3 of the next.
    runs[k].order = static_cast<int>(k);
  }
  sweep.outcome.runs = std::move(runs);
  // Counted from the stored list, because runs has been moved from and its size is no longer
  // specified. A planned count equal to the actual one makes the sweep complete.
  sweep.outcome.planned_runs = sweep.outcome.runs.size();
  return sweep;
}

// The shapes are uneven on purpose: three runs of one program against four runs of two, with teams
// 1,2 against 1,3. An index worked out from one sweep's shape would land on the wrong run in the
// other.
TEST(MergedSweeps, DifferentShapesKeepEveryRunAndEachViolationItsRun) {
  const std::vector<saved_sweep> sweeps{
      sweep_of("a", {"pi_serial"}, {1, 2},
               {run_of("pi_serial", 1), run_of("pi_serial", 2),
                run_of("pi_serial", 2)}),
      sweep_of("b", {"pi_serial", "pi_partial_sums"}, {1, 3},
               {run_of("pi_partial_sums", 3).value(far_off),
                run_of("pi_serial", 1), run_of("pi_partial_sums", 1),
                run_of("pi_serial", 3).value(far_off)}),
  };
  const auto merged = pi_compare::merge_saved_sweeps(sweeps, {"a", "b"});
  // Fatal on a mismatch, since the loop below reads positions 0 to 6 without checking them.
  ASSERT_EQ(merged.outcome.runs.size(), 7U);
  EXPECT_EQ(merged.outcome.planned_runs, 7U);
  const char* labels[] = {"a", "a", "a", "b", "b", "b", "b"};
  for (std::size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(merged.outcome.runs[k].plan.config, labels[k]) << k;
    // The merged list is the first sweep's runs followed by the second's. With from_a at 3,
    // position 2 is the last run of "a" and position 4 is run 1 of "b".
    const std::size_t from_a = sweeps[0].outcome.runs.size();
    const run_record& source = k < from_a ? sweeps[0].outcome.runs[k]
                                          : sweeps[1].outcome.runs[k - from_a];
    EXPECT_EQ(merged.outcome.runs[k].child.out, source.child.out) << k;
  }
  // Programs are joined without repeats in order of first appearance: pi_serial is in both sweeps
  // but listed once.
  EXPECT_EQ(merged.context.programs,
            (std::vector<std::string>{"pi_serial", "pi_partial_sums"}));
  // Teams {1, 2} and {1, 3} share the 1, so the union holds three sizes, not four.
  EXPECT_EQ(merged.context.threads, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(merged.context.configurations.size(), 2U);

  // Both broken runs, named by the sweep, each pointing at itself.
  std::vector<std::size_t> broken;
  for (const auto& found : merged.violations) {
    // Runs this uneven may break other invariants as well; the test makes no claim about those and
    // passes over them.
    if (found.invariant != "within-1e-12-of-pi") continue;
    broken.push_back(found.run);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the sweep's name has to come before the rest of the detail.
    EXPECT_EQ(found.detail.rfind("in sweep 'b': ", 0), 0U) << found.detail;
    ASSERT_LT(found.run, merged.outcome.runs.size());
    // found.run has to index the merged list, not the run's own sweep. An index left at 0 for the
    // first broken run of "b" would reach a run of "a" whose result is not far_off.
    EXPECT_EQ(merged.outcome.runs[found.run].report->result, far_off);
  }
  // The broken runs are at positions 0 and 3 of "b"; adding the three runs of "a" gives 3 and 6.
  EXPECT_EQ(broken, (std::vector<std::size_t>{3, 6}));
}

TEST(MergedSweeps, NamesTellSweepsApartAndCarryTheirConfigurations) {
  std::vector<saved_sweep> sweeps;
  for (const char* label : {"x", "x", "", "x"}) {
    sweeps.push_back(
        sweep_of(label, {"pi_serial"}, {1}, {run_of("pi_serial", 1)}));
  }
  const std::vector<std::string> names = pi_compare::sweep_names(
      sweeps, {"one.json", "two.json", "three.json", "four.json"});
  // A repeated label is numbered by how often it has appeared, not by its place in the list: the
  // fourth sweep is the third "x" and becomes "x (3)". The third sweep goes by its file's name.
  EXPECT_EQ(names,
            (std::vector<std::string>{"x", "x (2)", "three.json", "x (3)"}));

  // A sweep of two configurations keeps both, each under the sweep's name.
  const std::vector<saved_sweep> two{
      sweep_of("old", {"pi_serial"}, {1},
               {run_of("pi_serial", 1).config("gcc"),
                run_of("pi_serial", 1).config("clang")}),
      sweep_of("new", {"pi_serial"}, {1}, {run_of("pi_serial", 1)})};
  auto with_configs = two;
  // The label alone does not tie a run to its configuration. sweep_of leaves config_index
  // untouched, so the clang run has to be given the second position by hand.
  with_configs[0].outcome.runs[1].plan.config_index = 1;
  const auto merged =
      pi_compare::merge_saved_sweeps(with_configs, {"old", "new"});
  std::vector<std::string> labels;
  for (const auto& setup : merged.context.configurations) {
    labels.push_back(setup.config.label);
  }
  // A sweep with several configurations prefixes each with its own name, as in "old/gcc"; one with
  // a single configuration is called by the sweep's name alone, as "new" is.
  EXPECT_EQ(labels, (std::vector<std::string>{"old/gcc", "old/clang", "new"}));
  std::vector<std::string> run_labels;
  for (const auto& run : merged.outcome.runs) {
    run_labels.push_back(run.plan.config);
  }
  // Runs must carry the same names as the configurations listed above, or a run could no longer be
  // matched to its setup by label.
  EXPECT_EQ(run_labels,
            (std::vector<std::string>{"old/gcc", "old/clang", "new"}));
  // Renaming and renumbering the runs must not in itself count as breaking an invariant.
  EXPECT_TRUE(merged.violations.empty());
}

// Every sweep's warnings reach the merged one, each under its sweep's name;
// a sweep shown alone keeps its own words.
TEST(MergedSweeps, EverySweepsWarningsAreCarriedUnderItsName) {
  std::vector<saved_sweep> sweeps;
  for (const char* label : {"node1", "node2"}) {
    sweeps.push_back(
        sweep_of(label, {"pi_serial"}, {1}, {run_of("pi_serial", 1)}));
  }
  sweeps[0].context.warnings = {"first said"};
  sweeps[1].context.warnings = {"a team of 2 outnumbers the 1 cores", "a note"};
  // Both warnings of the second sweep get the prefix separately, and the order stays sweep by
  // sweep, then as written within each.
  EXPECT_EQ(pi_compare::merge_saved_sweeps(sweeps, {"node1", "node2"})
                .context.warnings,
            (std::vector<std::string>{
                "node1: first said",
                "node2: a team of 2 outnumbers the 1 cores", "node2: a note"}));
  EXPECT_EQ(
      pi_compare::merge_saved_sweeps({sweeps[1]}, {"node2"}).context.warnings,
      sweeps[1].context.warnings);
}

// With --reference each later sweep is compared with the first, each
// configuration with its namesake there, and that comparison alone: the
// table compares only the first sweep's own configurations.
TEST(MergedSweeps, ReferenceComparesLaterSweepsOnceAsBaselines) {
  std::vector<saved_sweep> sweeps;
  for (const char* label : {"old", "new"}) {
    saved_sweep sweep = sweep_of(label, {"pi_serial"}, {1},
                                 {run_of("pi_serial", 1).config("gcc"),
                                  run_of("pi_serial", 1).config("clang")});
    // Marks the clang run as belonging to the second configuration; both runs would otherwise
    // share one index.
    sweep.outcome.runs[1].plan.config_index = 1;
    sweeps.push_back(sweep);
  }
  const std::vector<std::string> files{"old.json", "new.json"};
  struct reference_case {
    bool reference;
    std::vector<std::string> compared;  // the cells with a ratio, by label
    std::size_t baselines;
  };
  // Merging gives old/gcc, old/clang, new/gcc and new/clang. Without the option the first is the
  // reference and the other three get a ratio. With it the later sweep moves into one baseline,
  // leaving old/clang as the only ratio in the table.
  const std::vector<reference_case> cases{
      {false, {"old/clang", "new/gcc", "new/clang"}, 0},
      {true, {"old/clang"}, 1},
  };
  for (const reference_case& c : cases) {
    SCOPED_TRACE(c.reference ? "--reference" : "without --reference");
    const pi_compare::sweep_results results =
        pi_compare::merge_and_summarize(sweeps, files, c.reference, 0.05);
    std::vector<std::string> compared;
    for (const pi_compare::cell_summary& cell : results.cells) {
      if (cell.against_reference) compared.push_back(cell.config);
    }
    EXPECT_EQ(compared, c.compared);
    // Fatal on a mismatch, because baselines[0] is read below; the case that expects none leaves
    // the loop first.
    ASSERT_EQ(results.baselines.size(), c.baselines);
    if (c.baselines == 0) continue;
    std::vector<std::string> configs;
    for (const auto& [key, cell] : results.baselines[0].comparison.cells) {
      configs.push_back(key.config);
    }
    // The keys are the plain labels, without "old/" or "new/", as that is how namesakes in the two
    // sweeps meet. They come out in sorted order, not in the gcc, clang order of the runs.
    EXPECT_EQ(configs, (std::vector<std::string>{"clang", "gcc"}));
  }
}

}  // namespace
