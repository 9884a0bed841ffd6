// The page's strip plots: each cell's runs in the order they were made, a
// dot per counted run at its kernel time, the median and its interval
// drawn over them, and the runs left out as crosses.
#pragma once

#include <string>

#include <vector>

#include "model/results.hpp"
#include "writing/node_spread.hpp"

namespace pi_compare {

// Every cell's strip, with the paragraph that says how to read them.
std::string strips_html(const sweep_results& results);

// Of many sweeps merged, a strip per program and team: a dot per sweep at
// its median, those that differ from the reference marked and named.
std::string node_strips_html(const std::vector<node_spread_row>& rows);

}  // namespace pi_compare
