// --until-decided: how narrow each cell's median interval must get for its
// still inconclusive verdicts to be decided.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/cell.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {

// A cell of the sweep being run and its valid kernel times so far.
struct running_cell {
  std::size_t configuration = 0;  // index; 0 is the reference
  cell_key key;                   // with the configuration's label
  std::vector<double> times;
};

struct decision_inputs {
  const cell_samples* baseline = nullptr;  // --baseline's cells, if any
  double threshold = 0.05;
  bootstrap_settings bootstrap;
};

// Per cell, the relative half-width its median's interval is to reach, or
// none when none of its comparisons (with the baseline's same cell, and
// with the reference configuration's, whose runs count for both) is
// inconclusive or can be decided by runs of this sweep. A comparison's
// ratio interval is about as wide as the root of the sum of the two
// medians' squared relative half-widths, scaled to the width the bootstrap
// gives now; it is decided once that width is within the threshold less
// the change (to show no change) or below the change (to show slower or
// faster), and the runs are asked of whichever cell this sweep can still
// run: this one against a baseline, both against the reference.
std::vector<std::optional<double>> decision_targets(
    const std::vector<running_cell>& cells, const decision_inputs& inputs);

}  // namespace pi_compare
