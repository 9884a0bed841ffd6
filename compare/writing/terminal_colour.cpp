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
const std::string yellow = "\033[33m";
const std::string reset = "\033[0m";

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

// Lays words out on lines of width columns, later lines indented.
class line_filler {
 public:
  explicit line_filler(std::size_t width) : width_(width) {}

  // A word and whether a blank follows it; shown is what goes out (the
  // word with any colour codes), the word itself what takes columns.
  void add(const std::string& word, const std::string& shown,
           bool blank_follows) {
    const std::size_t length = display_width(word);
    if (column_ > indent && column_ + length > width_) {
      while (!text_.empty() && text_.back() == ' ') text_.pop_back();
      text_ += '\n' + std::string(indent, ' ');
      column_ = indent;
    }
    text_ += shown;
    column_ += length;
    if (blank_follows) {
      text_ += ' ';
      ++column_;
    }
  }
  void raw(const std::string& codes) { text_ += codes; }
  [[nodiscard]] std::string done() { return text_ + '\n'; }

 private:
  static constexpr std::size_t indent = 2;
  std::size_t width_;
  std::size_t column_ = 0;
  std::string text_;
};

std::string render_line(const verdict_line& line, bool coloured,
                        std::size_t width) {
  line_filler filler(width);
  const std::string colour = coloured && line.failure ? red : "";
  filler.raw(colour);
  for (const verdict_part& part : line.parts) {
    std::size_t start = 0;
    while (start < part.text.size()) {
      const std::size_t end =
          std::min(part.text.find(' ', start), part.text.size());
      const std::string word = part.text.substr(start, end - start);
      const bool emphasised = coloured && part.figure && !word.empty();
      std::string shown = word;
      if (emphasised) {
        shown.insert(0, bold);
        shown.append(reset).append(colour);
      }
      filler.add(word, shown, end < part.text.size());
      start = end + 1;
    }
  }
  if (!colour.empty()) filler.raw(reset);
  return filler.done();
}

std::string render_verdict(const std::vector<verdict_line>& lines,
                           bool coloured, std::size_t width) {
  std::string text;
  for (const verdict_line& line : lines)
    text += render_line(line, coloured, width);
  return text;
}

std::string warning_text(const std::string& warning, bool coloured) {
  return coloured ? yellow + warning + reset : warning;
}

}  // namespace pi_compare
