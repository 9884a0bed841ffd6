// Speedup and time per term against team size, drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "analysing/summary.hpp"
#include "model/scaling_model.hpp"

namespace pi_compare {

// Two panels: speedup against team size on log-log axes (the ideal is
// then a straight line) and the cost of one critical entry against team
// size, each figure with its 95 % interval as an error bar, one series per
// program and configuration (configs: the labels, the reference first).
// Draws into output_path, or into the file named by the gnuplot variable
// outfile when it is set (gnuplot -e "outfile='...'"). Each fitted model's
// curve and band lie behind the points of its panel.
std::string gnuplot_script(const std::vector<cell_summary>& cells,
                           const std::vector<std::string>& programs,
                           const std::vector<std::string>& configs,
                           const std::string& output_path,
                           const std::string& title,
                           const std::vector<scaling_model>& models = {});

// Runs gnuplot on the script into temporary files beside plot_path and its
// script, and gives both their names only when gnuplot succeeded; otherwise
// the old files stay as they were. Returns "" or what went wrong, naming
// the file.
std::string draw_plot(const std::string& gnuplot, const std::string& plot_path,
                      const std::string& script);

}  // namespace pi_compare
