// Words filled into lines of a given width, for a terminal or --help.
#pragma once

#include <cstddef>
#include <string>

namespace pi_compare {

// text's words (runs of characters between blanks) in lines of at most
// width columns (one per code point), the first line starting at column
// first_column and every later one indented by indent blanks; a word wider
// than a line stands alone on one. Ends with a line break.
std::string wrapped(const std::string& text, std::size_t width,
                    std::size_t first_column = 0, std::size_t indent = 0);

}  // namespace pi_compare
