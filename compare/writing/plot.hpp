// Speedup, the cost of a critical entry and the ratios against team size,
// drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"

namespace pi_compare {

// Text as a gnuplot string that reads back exactly: double-quoted, every
// byte but letters, digits and plain punctuation as a three-digit octal
// escape. gnuplot's single-quoted strings cannot hold some runs of quotes,
// and a backquote or an '@' left as it is could be read as a command or a
// macro.
std::string gnuplot_quoted(const std::string& text);

// Runs gnuplot on the plot's script into temporary files beside plot_path
// and its script (plot_script_path), and gives both their names only when
// gnuplot succeeded; otherwise the old files stay as they were. Returns ""
// or what went wrong, naming the file.
std::string draw_plot(const std::string& gnuplot, const std::string& plot_path,
                      const sweep_results& results);

// The same panels for the page, each an SVG text of its own sized for a
// narrow screen; none with why in problem.
std::vector<std::string> plot_svgs(const std::string& gnuplot,
                                   const sweep_results& results,
                                   std::string& problem);

}  // namespace pi_compare
