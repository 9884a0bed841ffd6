// Laying --help out in groups, wrapped to a width.
#include "options/help_text.hpp"

#include "base/wrapped_text.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace pi_compare {
namespace {

constexpr int narrowest = 80;
constexpr int widest = 100;
constexpr std::size_t name_column = 26;

}  // namespace

int help_width() {
  winsize size{};
  // Output that is no terminal, a failed size query and a terminal of 80 columns or fewer all give
  // 80; 90 gives 90, and 200 gives 100.
  if (isatty(STDOUT_FILENO) == 1 &&
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > narrowest) {
    return std::min<int>(size.ws_col, widest);
  }
  return narrowest;
}

std::string render_help(const help_page& page, int width) {
  // At least 40 leaves 14 columns beside the names, and a negative width can't turn into a huge
  // unsigned one.
  const auto columns = static_cast<std::size_t>(std::max(width, 40));
  std::string out = "Usage:\n";
  for (const std::string& line : page.usage) {
    out += "  " + wrapped(line, columns, 2, 6);
  }
  out += '\n' + wrapped(page.summary, columns);
  std::string group;
  for (const help_option& option : page.options) {
    // A heading is written at each change of group, so a group's options must stand together in
    // the page or its heading repeats.
    if (option.group != group) {
      group = option.group;
      out += '\n' + group + ":\n";
    }
    std::string line = "  " + option.name;
    // A name of up to 22 characters keeps two spaces before its text; a longer one takes its own
    // line, and the text starts below it.
    if (line.size() + 2 > name_column) {
      out += line + '\n';
      line.clear();
    }
    line.resize(name_column, ' ');
    out += line + wrapped(option.text, columns, name_column, name_column);
  }
  for (const std::string& note : page.notes) {
    out += '\n' + wrapped(note, columns);
  }
  if (!page.examples.empty()) {
    out += "\nExamples:\n";
    for (const std::string& example : page.examples) {
      out += "  " + wrapped(example, columns, 2, 6);
    }
  }
  return out;
}

}  // namespace pi_compare
