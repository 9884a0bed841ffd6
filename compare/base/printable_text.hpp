// Text from outside pi_compare (a program's output, the environment, the
// CPU's name) made fit to show in a table, a CSV field or a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pi_compare {

// Valid UTF-8 without control characters: a byte that is not part of a valid
// UTF-8 sequence, and every control character (line breaks and tabs too),
// is spelled out as \xNN, or \u00NN for the C1 controls.
std::string printable(std::string_view text);

// The same for text shown a line at a time: line breaks and tabs are kept.
std::string printable_lines(std::string_view text);

// The columns printable text takes on a terminal: one per code point.
std::size_t display_width(std::string_view printable_text);

}  // namespace pi_compare
