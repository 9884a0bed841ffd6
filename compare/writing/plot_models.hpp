// The fitted laws in the plot: each model's curve with its 95 % band,
// drawn behind the measured points in the program's colour.
#pragma once

#include <string>
#include <vector>

#include "model/scaling_model.hpp"

namespace pi_compare {

struct model_layers {
  std::string data;            // gnuplot data blocks, before any plot
  std::string speedup_curves;  // plot clauses for the speedup panel
  std::string lock_curves;     // and for the cost of one critical entry
};

// Colours are the program's own, as the points' are; the
// fitted curve is dotted in every configuration, the legend naming it. A
// clause list is empty or starts with ", ".
model_layers model_plot_layers(const std::vector<scaling_model>& models,
                               const std::vector<std::string>& configs);

}  // namespace pi_compare
