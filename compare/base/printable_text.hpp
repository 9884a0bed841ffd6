// Text made fit to show in a table, a CSV field or a terminal: text from
// outside pi_compare (a program's output, the environment, the CPU's name)
// escaped, measured in columns, filled into lines and cut to the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pi_compare {

// How escaped() spells what is not shown as it is: every control byte,
// every byte beyond ASCII that is not part of a valid UTF-8 sequence (or,
// without utf8, every byte beyond ASCII) as \xNN, a C1 control as \u00NN,
// a bidirectional embedding, override or isolate (U+202A-U+202E,
// U+2066-U+2069), which would reorder what follows it on the screen, as
// \u202E.
struct escape_rules {
  bool utf8 = true;           // valid UTF-8 beyond ASCII shown as it is
  bool keep_lines = false;    // line breaks and tabs shown as they are
  bool newline_as_n = false;  // a line break as \n
  bool backslash = false;     // '\' as \x5C, so that escapes stay unambiguous
  bool upper_hex = true;      // \x1B, or \x1b
};

// The one escaper of text from outside; the functions below and every
// message built from outside text go through it.
std::string escaped(std::string_view text, const escape_rules& rules);

// Valid UTF-8 without control characters: a byte that is not part of a valid
// UTF-8 sequence, and every control character (line breaks and tabs too),
// is spelled out as \xNN, or \u00NN for the C1 controls.
std::string printable(std::string_view text);

// The same for text shown a line at a time: line breaks and tabs are kept.
std::string printable_lines(std::string_view text);

// The length of the valid UTF-8 sequence at text[at] (1 for ASCII), or 0
// when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The columns printable text takes on a terminal: one per code point, none
// for the colour codes pi_compare itself adds.
std::size_t display_width(std::string_view printable_text);

// text's words (runs of characters between blanks) in lines of at most
// width columns (one per code point), the first line starting at column
// first_column and every later one indented by indent blanks; a word wider
// than a line stands alone on one. A figure and its unit ("95 %", "40 s")
// count as one word. Ends with a line break.
std::string wrapped(const std::string& text, std::size_t width,
                    std::size_t first_column = 0, std::size_t indent = 0);

// Items as a sentence lists them: "a", "a and b", "a, b and c".
std::string spoken_list(const std::vector<std::string>& items);

// A count with its noun as a sentence says it: "1 thread", "0 runs",
// "15 threads"; plural is the noun's plural when it is not noun + "s"
// ("entry", "entries").
std::string count_phrase(std::uint64_t count, std::string_view noun,
                         std::string_view plural = {});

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

// Standard error's status line replaced by line ("" clears it): back to
// the line's start and erased, so a shorter line leaves nothing behind.
void redraw_status_line(std::string_view line);

}  // namespace pi_compare
