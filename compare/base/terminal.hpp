// The terminal a line is drawn on: how wide it is, and a line cut to fit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pi_compare {

// The columns of the terminal on fd (TIOCGWINSZ), or 0 when fd is no
// terminal or does not say.
std::size_t terminal_columns(int fd);

// The columns text on standard output is laid out in: its terminal's
// width up to widest, or widest when it is no terminal (a pipe, a file).
std::size_t stdout_columns(std::size_t widest);

// Printable text cut to at most `columns` columns, never inside a
// character. A character beyond ASCII counts as two columns, as wide ones
// take, so that the cut line is never longer than the terminal.
std::string cut_to_columns(std::string_view printable_text,
                           std::size_t columns);

}  // namespace pi_compare
