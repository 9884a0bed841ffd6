// The page's strip plots: each cell's runs in the order they were made, a
// dot per counted run at its kernel time, the median and its interval
// drawn over them, and the runs left out as crosses.
#pragma once

#include <string>

#include "model/results.hpp"

namespace pi_compare {

// Every cell's strip, with the paragraph that says how to read them.
std::string strips_html(const sweep_results& results);

}  // namespace pi_compare
