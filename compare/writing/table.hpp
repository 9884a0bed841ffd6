// The summary as a table of text cells, rendered aligned for a terminal or
// as Markdown.
#pragma once

#include <functional>
#include <optional>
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
  // Where a table carries them, beside each row's texts: the exact figure
  // each text shows (for sorting, and checking against the JSON), and the
  // cell the row shows.
  std::vector<std::vector<std::optional<double>>> values;
  std::vector<const cell_summary*> row_cells;

  // Names and words read left to right, numbers line up on the right.
  [[nodiscard]] bool left_aligned(std::size_t column) const {
    return column < left_columns || column + trailing_left >= header.size();
  }
};

// One column of a table of cells: its head, each cell's text, and the
// exact figure that text shows, if any.
struct cell_column {
  std::string head;
  std::function<std::string(const cell_summary&)> text;
  std::function<std::optional<double>(const cell_summary&)> value = nullptr;
  bool words = false;      // read left to right, as names and verdicts are
  bool needs_runs = true;  // a cell without valid runs shows without_runs
  std::string without_runs = "-";
};

// The figures the columns of names show: the team that ran, the kernel's
// median.
std::optional<double> team_value(const cell_summary& cell);
std::optional<double> median_value(const cell_summary& cell);

// A row for each cell shown (shown_cells), in a column each, every row
// with its cell and its figures; the leading and trailing columns of words
// read left to right.
text_table cell_table(const std::vector<cell_summary>& cells,
                      const std::vector<cell_column>& columns);

// Every cell printable; a cell with runs left out says how many; the
// serial kernel without OpenMP once (shown_cells). group names the column
// of configuration labels: "sweep" when the configurations are saved
// sweeps shown together; with_reference whether several configurations
// are set beside the reference (see compares_with_reference).
text_table summary_table(const std::vector<cell_summary>& cells,
                         const std::string& group = "config",
                         bool with_reference = true);

// The notes are wrapped to width.
std::string render_aligned(const text_table& table,
                           std::size_t width = std::string::npos);
std::string render_markdown(const text_table& table);

}  // namespace pi_compare
