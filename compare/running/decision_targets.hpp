// --until-decided: how narrow each cell's median interval must get for its
// still inconclusive verdicts to be decided.
#pragma once

#include <map>
#include <string>

#include "model/cell.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {

struct decision_inputs {
  const cell_samples* baseline = nullptr;  // --baseline's cells, if any
  std::string reference;  // the label of the sweep's reference configuration
  double threshold = 0.05;
  bootstrap_settings bootstrap;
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
