// The summary as a table of text cells, rendered aligned for a terminal or
// as Markdown.
#pragma once

#include <string>
#include <vector>

#include "analysing/summary.hpp"

namespace pi_compare {

struct text_table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notes;  // printed under the table, one a line
  // How many leading columns hold names, read left to right, and how many
  // trailing ones hold words (results as printed, verdicts); the rest are
  // numbers, aligned on the right.
  std::size_t left_columns = 1;
  std::size_t trailing_left = 1;  // how many of the last columns read so
};

// Every cell printable; a cell with runs left out says how many.
// group names the column of configuration labels: "sweep" when the
// configurations are saved sweeps shown together; with_reference whether
// several configurations are set beside the reference (see
// compares_with_reference).
text_table summary_table(const std::vector<cell_summary>& cells,
                         const std::string& group = "config",
                         bool with_reference = true);

// The notes are wrapped to width.
std::string render_aligned(const text_table& table,
                           std::size_t width = std::string::npos);
std::string render_markdown(const text_table& table);

}  // namespace pi_compare
