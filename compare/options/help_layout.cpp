// Laying --help out in groups, wrapped to a width.
#include "options/help_layout.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "base/printable_text.hpp"
#include "base/wrapped_text.hpp"

namespace pi_compare {
namespace {

constexpr int narrowest = 80;
constexpr int widest = 100;
constexpr std::size_t name_column = 26;

// "--threads LIST", or a flag's name alone.
std::string shown_name(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  return option.get_name() + (type.empty() ? "" : " " + type);
}

// An example as it is typed: its command on one line, never broken, with
// its comment beside it when both fit and above it otherwise.
std::string whole_example(const help_example& example, std::size_t columns) {
  const std::string line = "  " + example.command + "   # " + example.comment;
  if (display_width(line) <= columns) return line + '\n';
  return "  # " + wrapped(example.comment, columns, 4, 4) + "  " +
         example.command + '\n';
}

}  // namespace

int help_width() {
  winsize size{};
  if (isatty(STDOUT_FILENO) == 1 &&
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > narrowest) {
    return std::min<int>(size.ws_col, widest);
  }
  return narrowest;
}

std::string help_layout::make_help(const CLI::App* app, std::string /*name*/,
                                   CLI::AppFormatMode /*mode*/) const {
  const auto columns = static_cast<std::size_t>(help_width());
  std::string out = "Usage:\n";
  for (const std::string& line : extras_.usage) {
    out += "  " + wrapped(line, columns, 2, 6);
  }
  out += '\n' + wrapped(app->get_description(), columns);
  std::string group;
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_group().empty() || !option->nonpositional()) continue;
    if (option->get_group() != group) {
      group = option->get_group();
      out += '\n' + group + ":\n";
    }
    std::string line = "  " + shown_name(*option);
    if (line.size() + 2 > name_column) {
      out += line + '\n';
      line.clear();
    }
    line.resize(name_column, ' ');
    out += line + wrapped(option->get_description(), columns, name_column,
                          name_column);
  }
  for (const std::string& note : extras_.notes) {
    out += '\n' + wrapped(note, columns);
  }
  if (!extras_.examples.empty()) out += "\nExamples:\n";
  for (const help_example& example : extras_.examples) {
    out += whole_example(example, columns);
  }
  return out;
}

}  // namespace pi_compare
