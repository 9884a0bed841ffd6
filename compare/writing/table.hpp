// Which cells a sweep's result shows, the one answer every table, the page
// and the plot take; the summary as a table of text cells, rendered
// aligned for a terminal or as Markdown.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/results.hpp"

namespace pi_compare {

// Whether the cells come from more than one configuration, so that each
// is named with its configuration and compared with the reference's.
bool several_configurations(const std::vector<cell_summary>& cells);

// The figures some cell has, whose columns and notes the tables show: a
// sweep without pi_serial_plain has no speedup, and one without both
// pi_partial_sums and pi_locked_terms at a team no cost of an entry.
struct figures_shown {
  bool speedup = false;
  bool entry_cost = false;
};
figures_shown figures_of(const std::vector<cell_summary>& cells);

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

// A row for each cell, in a column each, every row
// with its cell and its figures; the leading and trailing columns of words
// read left to right.

text_table cell_table(const std::vector<cell_summary>& cells,
                      const std::vector<cell_column>& columns);

// Every column of every cell shown; a cell with runs left out says how
// many. The configurations are named (the column headed "sweep" when they
// are saved sweeps shown together) when there are several, and set beside
// the reference unless a report's baselines compare them instead.
text_table summary_table(const sweep_results& results);

// The table a first reader needs: per cell the median with its interval,
// the speedup, the cost of one critical entry and, beside a reference, the
// ratio and its verdict. Intervals are left out, the least needed first,
// until it fits width (or nothing more can go).
text_table compact_table(const sweep_results& results, std::size_t width);

// The widest a line of the compact table is let be: 100 columns, or the
// terminal's width when standard output is a narrower terminal.
std::size_t table_width_limit();

// The notes are wrapped to width.
std::string render_aligned(const text_table& table,
                           std::size_t width = std::string::npos);
std::string render_markdown(const text_table& table);

// Text as Markdown shows it literally, so that a label or a machine's name
// holding HTML, a link, an image or emphasis is shown as typed: '<' and '&'
// as character references (read so by every renderer, and never raw HTML),
// and a backslash before every other mark with a meaning inside a line (\ ` * [
// ] | ~ # @, a '_' but one within a word, the ':' of "://", the '.' of "www.").
// A '!' or '(' means something only beside a '[', which is always escaped, a
// '>' only after a '<' or at the start of a line, and a mark that starts a
// block only there, which a note escapes.
std::string markdown_text(const std::string& text);

// A path as a link's destination: every byte but letters, digits and
// "-._~/" percent-encoded, so that a space, a parenthesis or a mark in a
// folder's name neither ends the link nor changes it.
std::string link_destination(const std::string& path);

}  // namespace pi_compare
