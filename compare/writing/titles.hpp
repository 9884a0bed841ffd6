// The headings over the table, the Markdown and the plot.
#pragma once

#include <string>

#include "model/results.hpp"

namespace pi_compare {

// The heading over the table, the Markdown and the plot; it says when the
// sweep stopped early.
std::string sweep_title(const sweep_results& results);

// The plot's: the machine, its compiler, the configurations and the
// placement, and whether the sweep stopped early.
std::string plot_title(const sweep_results& results);

// The summary table's column of configuration labels: "sweep" for saved
// sweeps shown together, else "config".
inline const char* group_column(const sweep_results& results) {
  return results.merged ? "sweep" : "config";
}

}  // namespace pi_compare
