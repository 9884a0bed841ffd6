// The shift every cell of a baseline comparison shares: a machine that ran
// slower or faster as a whole since the baseline was made.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "model/cell.hpp"
#include "model/results.hpp"

namespace pi_compare {

// A configuration's label and a program: one build on one side.
using build_file = std::pair<std::string, std::string>;

inline constexpr std::size_t fewest_cells_for_drift = 3;

// The shift over the cells both sides have, each with at least two values
// on each side (the median of their log ratios, and its percentile
// interval over resamples that draw the cells again and each cell's runs
// again on both sides), over the cells of builds in identical when any has
// such a cell. Marked corrected when settings allow it and the shift lies
// beyond 1 +- threshold. None without such a cell, and none from fewer
// than fewest_cells_for_drift cells when no build is the same file: the
// median of one or two cells is their own change.
std::optional<machine_drift> estimate_drift(
    const cell_samples& baseline, const cell_samples& current,
    const std::set<build_file>& identical, const comparison_settings& settings);

}  // namespace pi_compare
