// Putting the places and the disturbances of a sweep's runs into words.
#include "writing/run_conditions_text.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "analysing/summary.hpp"
#include "base/printable_text.hpp"
#include "writing/figure_text.hpp"
#include "writing/table.hpp"

namespace pi_compare {
namespace {

// At most this many misplaced runs are named one by one.
constexpr std::size_t named_runs = 3;

// Both names pass through printable before they enter the text. The configuration follows in
// parentheses only when with_config is set, which both callers take from several_configurations,
// so a sweep of one configuration does not repeat its label in every name.
std::string cell_name(const std::string& config, const std::string& program,
                      int team, bool with_config) {
  std::string name = printable(program);
  if (with_config) name += " (" + printable(config) + ")";
  return name + " at " + threads_phrase(team);
}

// Counts in one pass, then returns at the first case that fits: no run with an affinity record, no
// record with anything in it, none misplaced, or a list of the misplaced runs.
std::string places_reading(const sweep_results& results) {
  std::size_t asked = 0;
  std::size_t shown = 0;
  // Points into results.outcome.runs, which nothing here changes, so the pointers hold until the
  // text is built.
  std::vector<const run_record*> misplaced;
  for (const run_record& run : results.outcome.runs) {
    // An absent record leaves the run out of both counts, while a present but empty one counts as
    // asked and not shown. A placement problem is therefore read only from runs that have a
    // record.
    if (!run.affinity) continue;
    ++asked;
    if (!run.affinity->empty()) ++shown;
    if (!run.placement_problem.empty()) misplaced.push_back(&run);
  }
  // Tested before shown, since zero asked also means zero shown and would otherwise give the
  // sentence for runs that were asked and stayed silent.
  if (asked == 0) {
    const auto& setups = results.context.configurations;
    // none_of is true of an empty list, so without the first test a sweep with no configurations
    // would be said to have the user's own setting.
    const bool users = !setups.empty() && !results.merged &&
                       std::none_of(setups.begin(), setups.end(),
                                    [](const configuration_setup& setup) {
                                      return setup.places.asked_to_show;
                                    });
    return users ? "Places: not checked, since OMP_DISPLAY_AFFINITY is the "
                   "user's own."
                 : "Places: none recorded.";
  }
  if (shown == 0) {
    return fmt::format(
        "Places: none of the {} showed where its threads may run, "
        "though asked to (OMP_DISPLAY_AFFINITY); nothing was checked.",
        count_phrase(asked, "OpenMP run"));
  }
  std::string text = fmt::format(
      "Places: {} of {} showed where each thread may run (GCC's "
      "runtime shows no team of one); ",
      shown, count_phrase(asked, "OpenMP run"));
  if (misplaced.empty()) {
    return text + "every one kept to its placement.";
  }
  text += fmt::format("{} broke the placement and {} left out of the figures",
                      misplaced.size(), misplaced.size() == 1 ? "is" : "are");
  const bool with_config = several_configurations(results.cells);
  // The count above covers all misplaced runs, while this loop names the first three in run order.
  // With five, three are named, the first after a colon and the others after semicolons, and the
  // text ends "; and 2 more".
  for (std::size_t k = 0; k < misplaced.size() && k < named_runs; ++k) {
    const run_record& run = *misplaced[k];
    text += fmt::format("{} {}, run {}: {}", k == 0 ? ":" : ";",
                        cell_name(run.plan.config, run.plan.program,
                                  run.plan.team, with_config),
                        run.order, printable(run.placement_problem));
  }
  if (misplaced.size() > named_runs) {
    text += fmt::format("; and {} more", misplaced.size() - named_runs);
  }
  return text + ".";
}

std::string disturbance_reading(const sweep_results& results) {
  const bool with_config = several_configurations(results.cells);
  std::string cells;
  std::vector<std::string> explained;
  for (const cell_summary& cell : results.cells) {
    if (cell.disturbed_runs.empty()) continue;
    const std::string name =
        cell_name(cell.config, cell.program, cell.team, with_config);
    // The separator depends on the text so far, not on the cell's position, so skipped cells leave
    // no stray semicolon. The second number is the count that the runs column starts with.
    cells += fmt::format("{}{} {} of {}", cells.empty() ? "" : "; ", name,
                         cell.disturbed_runs.size(), cell.kernel.count);
    if (cell.disturbance_explains_spread) explained.push_back(name);
  }
  // The rule is quoted even when the answer is none, so that the reader knows what was looked for.
  std::string text = "Disturbed runs (" + std::string(disturbance_rule) +
                     "; they stay in the figures): ";
  if (cells.empty()) return text + "none.";
  text += cells + ".";
  if (!explained.empty()) {
    text += " The disturbance, not the program, explains the spread of " +
            spoken_list(explained);
    text +=
        " (without its disturbed runs the cell's range is at most half as "
        "wide).";
  }
  return text;
}

}  // namespace

std::string runs_column_text(const cell_summary& cell) {
  std::vector<std::string> marks;
  // The first entry fixes the pair type for the two in bare braces, so whichever comes first must
  // spell out std::pair.
  for (const auto& [count, what] :
       {std::pair{cell.left_out, "left out"},
        {cell.misplaced, "misplaced"},
        {cell.disturbed_runs.size(), "disturbed"}}) {
    if (count != 0) marks.push_back(fmt::format("{} {}", count, what));
  }
  const std::string runs = std::to_string(cell.kernel.count);
  return marks.empty() ? runs
                       : fmt::format("{} ({})", runs, fmt::join(marks, ", "));
}

// Each reading returns a sentence even with nothing to report, so the result holds two paragraphs,
// the places first.
std::vector<std::string> run_condition_readings(const sweep_results& results) {
  return {places_reading(results), disturbance_reading(results)};
}

}  // namespace pi_compare
