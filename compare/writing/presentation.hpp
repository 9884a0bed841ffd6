// A sweep's result as every output shows it, made once from the finished
// results: the heading, the cells' two tables, each comparison with a
// saved baseline and the verdict in words. The terminal, the Markdown and
// the page render it; none derives a row or a sentence of its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/results.hpp"
#include "writing/table.hpp"
#include "writing/verdict_text.hpp"

namespace pi_compare {

// A comparison with a saved baseline: the heading over it (both labels,
// the threshold, and the set-up differences, "same machine and set-up"
// when there are none), and a row per cell both sweeps have with the
// one-sided cells as notes.
struct baseline_view {
  std::string heading;
  text_table table;
};

struct presentation {
  std::string label;
  std::string title;   // the sweep's heading, sweep_title's
  text_table compact;  // fitted to the width it was made for
  text_table full;     // every column: --wide, and the page's details
  std::vector<baseline_view> baselines;
  std::vector<verdict_line> verdict;
};

// The compact table fitted to width: the terminal's, or unbounded for the
// Markdown and the page.
presentation present(const sweep_results& results,
                     std::size_t width = std::string::npos);

// For a terminal of width columns: the heading, the table (every column
// when wide), each baseline's section and the verdict, coloured when
// asked.
std::string terminal_text(const presentation& shown, bool wide, bool coloured,
                          std::size_t width);

// As Markdown: the heading, the compact table, the verdict, the plot
// written beside it (plot_path, "" for none; the link is relative to
// markdown_path's folder) and each baseline's section; the full table is
// in the CSV and the JSON.
std::string summary_markdown(const presentation& shown,
                             const std::string& markdown_path = "",
                             const std::string& plot_path = "");

}  // namespace pi_compare
