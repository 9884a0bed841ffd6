// Filling words into lines.
#include "base/wrapped_text.hpp"

#include <sstream>

#include "base/printable_text.hpp"

namespace pi_compare {

std::string wrapped(const std::string& text, std::size_t width,
                    std::size_t first_column, std::size_t indent) {
  std::istringstream words(text);
  std::string out;
  std::size_t column = first_column;
  // True even when first_column is above 0: the first word follows the caller's own text without a
  // blank and is never moved down.
  bool line_empty = true;
  for (std::string word; words >> word;) {
    const std::size_t length = display_width(word);
    // The 1 is the blank before the word. At width 10 and column 6, three characters still fit
    // (10), four break the line (11).
    if (!line_empty && column + 1 + length > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += length;
    line_empty = false;
  }
  return out + '\n';
}

}  // namespace pi_compare
