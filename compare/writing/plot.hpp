// Speedup, the cost of a critical entry and the ratios against team size,
// drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"

namespace pi_compare {

// Up to three panels, each only when it has figures: speedup against team
// size on log-log axes (the ideal is then a straight line), the cost of one
// critical entry, and with configurations or a baseline the ratio of every
// cell's median to the reference's; every figure with its 95 % interval as
// an error bar with end caps. Each program has one colour and marker
// whatever is selected; each configuration its dashes. Draws into
// output_path, or into the file named by the gnuplot variable outfile when
// it is set (gnuplot -e "outfile='...'"). Each fitted model's curve and
// band lie behind the points of its panel.
std::string gnuplot_script(const sweep_results& results,
                           const std::string& output_path,
                           const std::string& title);

// The same drawing as SVG text for the page, or "" with why in problem.
std::string plot_svg(const std::string& gnuplot, const sweep_results& results,
                     const std::string& title, std::string& problem);

// Runs gnuplot on the script into temporary files beside plot_path and its
// script, and gives both their names only when gnuplot succeeded; otherwise
// the old files stay as they were. Returns "" or what went wrong, naming
// the file.
std::string draw_plot(const std::string& gnuplot, const std::string& plot_path,
                      const std::string& script);

}  // namespace pi_compare
