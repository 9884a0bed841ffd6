// The summary as a table of text cells, rendered aligned for a terminal or
// as Markdown.
#pragma once

#include <string>
#include <vector>

#include "summary.hpp"

namespace pi_compare {

struct text_table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> notes;  // printed under the table, one a line
};

// Every cell printable; a cell with runs left out says how many.
text_table summary_table(const std::vector<cell_summary>& cells);

std::string render_aligned(const text_table& table);
std::string render_markdown(const text_table& table);

}  // namespace pi_compare
