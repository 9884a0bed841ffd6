// Speedup and time per term against team size, drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "summary.hpp"

namespace pi_compare {

// "svg" or "png" from the file's extension, or "" for neither.
std::string plot_terminal(const std::string& path);

std::string gnuplot_script(const std::vector<cell_summary>& cells,
                           const std::vector<std::string>& programs,
                           const std::string& output_path,
                           const std::string& title);

}  // namespace pi_compare
