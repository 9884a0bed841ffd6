// ANSI colour for the terminal.
#include "writing/terminal_colour.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

const std::string bold = "\033[1m";
const std::string red = "\033[31m";
const std::string reset = "\033[0m";

bool set_and_not_empty(const char* name) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool colour_wanted(color_choice choice, int descriptor) {
  if (choice != color_choice::automatic) return choice == color_choice::always;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* term = std::getenv("TERM");
  return isatty(descriptor) == 1 && !set_and_not_empty("NO_COLOR") &&
         (term == nullptr || std::strcmp(term, "dumb") != 0);
}

// Each word of a figure in bold on its own, so that a line break between
// them leaves no indentation bold; a failing line is red throughout.
std::string render_line(const verdict_line& line, bool coloured,
                        std::size_t width) {
  const std::string colour = coloured && line.failure ? red : "";
  std::string text = colour;
  for (const verdict_part& part : line.parts) {
    if (!coloured || !part.figure) {
      text += part.text;
      continue;
    }
    std::size_t start = 0;
    while (start < part.text.size()) {
      const std::size_t end =
          std::min(part.text.find(' ', start), part.text.size());
      const std::string word = part.text.substr(start, end - start);
      if (!word.empty())
        text.append(bold).append(word).append(reset).append(colour);
      if (end < part.text.size()) text += ' ';
      start = end + 1;
    }
  }
  if (!colour.empty()) text += reset;
  return wrapped(text, width, 0, 2);
}

std::string render_verdict(const std::vector<verdict_line>& lines,
                           bool coloured, std::size_t width) {
  std::string text;
  for (const verdict_line& line : lines)
    text += render_line(line, coloured, width);
  return text;
}

}  // namespace pi_compare
