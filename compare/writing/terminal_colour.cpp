// ANSI colour for the terminal.
#include "writing/terminal_colour.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

constexpr const char* bold = "\033[1m";
constexpr const char* red = "\033[31m";
constexpr const char* yellow = "\033[33m";
constexpr const char* reset = "\033[0m";

bool set_and_not_empty(const char* name) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool colour_wanted(color_choice choice, int descriptor) {
  switch (choice) {
    case color_choice::always:
      return true;
    case color_choice::never:
      return false;
    case color_choice::automatic:
      break;
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* term = std::getenv("TERM");
  return isatty(descriptor) == 1 && !set_and_not_empty("NO_COLOR") &&
         (term == nullptr || std::strcmp(term, "dumb") != 0);
}

std::string render_verdict(const std::vector<verdict_line>& lines,
                           bool coloured, std::size_t width) {
  constexpr std::size_t indent = 2;
  std::string text;
  for (const verdict_line& line : lines) {
    std::size_t column = 0;
    const char* colour = coloured && line.failure ? red : "";
    text += colour;
    for (const verdict_part& part : line.parts) {
      std::size_t start = 0;
      while (start < part.text.size()) {
        std::size_t end = part.text.find(' ', start);
        if (end == std::string::npos) end = part.text.size();
        const std::string word = part.text.substr(start, end - start);
        const bool blank_follows = end < part.text.size();
        start = end + 1;
        const std::size_t length = display_width(word);
        if (column > indent && column + length > width) {
          while (!text.empty() && text.back() == ' ') text.pop_back();
          text += '\n' + std::string(indent, ' ');
          column = indent;
        }
        if (coloured && part.figure && !word.empty()) {
          text += std::string(bold) + word + reset + colour;
        } else {
          text += word;
        }
        column += length;
        if (blank_follows) {
          text += ' ';
          ++column;
        }
      }
    }
    if (coloured && line.failure) text += reset;
    text += '\n';
  }
  return text;
}

std::string warning_text(const std::string& warning, bool coloured) {
  return coloured ? yellow + warning + reset : warning;
}

}  // namespace pi_compare
