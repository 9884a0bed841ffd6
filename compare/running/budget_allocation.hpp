// The rule for one round of extra runs (--precision, --budget): which cells
// get how many more, from what their runs so far cost and how wide their
// intervals still are; and under --until-decided, how narrow each cell's
// median interval must get for its still inconclusive verdicts to be
// decided.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/cell.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {

struct cell_need {
  std::vector<double> sorted;  // the valid kernel times, ascending
  double run_seconds = 0.0;    // the wall time one more run is expected to take
  // The relative half-width the cell's median interval is to reach; none
  // when the cell wants no more runs.
  std::optional<double> target;
  int room = 0;  // the most runs it may still get
};

// One round's extra runs, cell by cell, from left, the seconds that remain
// of the whole budget (infinite without one: every cell then gets what its
// forecast asks for, within its room and its own runs so far). A cell with
// fewer runs than an interval needs gets those first. Then the cells whose
// forecast (stats/precision_forecast.hpp) reaches their target within what is
// left, taken cheapest first, get the runs the forecast asks for, and the time
// the rest of their way will take is kept for them. What remains goes, a few
// runs at a time, to whichever other cell's next runs narrow its interval
// (relative to its target) the most per second they cost, so that cheap cells
// far from their goal come before a costly cell a little nearer, and the costly
// cells get what the cheap ones can no longer use. No cell gets more runs in a
// round than it has, so the forecasts are checked against new runs before much
// is spent on them. All zero when no run fits or none is wanted.
std::vector<int> allocate_round(const std::vector<cell_need>& cells,
                                double left);

struct decision_inputs {
  const cell_samples* baseline = nullptr;  // --baseline's cells, if any
  std::string reference;  // the label of the sweep's reference configuration
  comparison_settings comparison;
  // What the baseline's cells are judged against: the shift they all
  // share where the final comparison corrects for it, else 1.
  double baseline_shift = 1.0;
};

// Per cell of the sweep being run (its valid kernel times so far), the
// relative half-width its median's interval is to reach; none for a cell
// when none of its comparisons (with the baseline's same cell, and
// with the reference configuration's, whose runs count for both) is
// inconclusive or can be decided by runs of this sweep. A comparison's
// ratio interval is about as wide as the root of the sum of the two
// medians' squared relative half-widths, scaled to the width the bootstrap
// gives now; it is decided once that width is within the threshold less
// the change (to show no change) or below the change (to show slower or
// faster), and the runs are asked of whichever cell this sweep can still
// run: this one against a baseline, both against the reference.
std::map<cell_key, double> decision_targets(const cell_samples& cells,
                                            const decision_inputs& inputs);

}  // namespace pi_compare
