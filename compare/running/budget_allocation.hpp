// The rule for one round of extra runs (--precision, --budget): which cells
// get how many more, from what their runs so far cost and how wide their
// intervals still are.
#pragma once

#include <optional>
#include <vector>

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

}  // namespace pi_compare
