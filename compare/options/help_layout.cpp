// Laying --help out in groups, wrapped to a width.
#include "options/option_table.hpp"

#include <unistd.h>

#include <algorithm>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

constexpr std::size_t narrowest = 80;
constexpr std::size_t widest = 100;
constexpr std::size_t name_column = 26;

// "--threads LIST", or a flag's name alone.
std::string shown_name(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  return option.get_name() + (type.empty() ? "" : " " + type);
}

std::string example_line(const help_example& example) {
  return "  " + example.command + "   # " + example.comment;
}

// Whether every example fits on one line with its comment beside it.
bool examples_fit(const std::vector<help_example>& examples,
                  std::size_t columns) {
  return std::all_of(examples.begin(), examples.end(),
                     [columns](const help_example& example) {
                       return display_width(example_line(example)) <= columns;
                     });
}

// An example as it is typed: its command on one line, never broken, with
// its comment beside it, or above it when beside is false (then for every
// example, so that no comment above a command can be read as the end of the
// one before), every line of the comment marked as one.
std::string whole_example(const help_example& example, std::size_t columns,
                          bool beside) {
  if (beside) return example_line(example) + '\n';
  std::string comment = "  # " + wrapped(example.comment, columns, 4, 4);
  const std::string continued = "\n    ";
  for (std::size_t at = comment.find(continued); at != std::string::npos;
       at = comment.find(continued, at + 1)) {
    comment.replace(at + 1, continued.size() - 1, "  # ");
  }
  return comment + "  " + example.command + '\n';
}

// The terminal's width when standard output is one wider than 80 columns
// (at most 100), else 80.
std::size_t help_width() {
  const std::size_t columns = terminal_columns(STDOUT_FILENO);
  return columns <= narrowest ? narrowest : std::min(columns, widest);
}

}  // namespace

std::string help_layout::make_help(const CLI::App* app, std::string /*name*/,
                                   CLI::AppFormatMode /*mode*/) const {
  const std::size_t columns = help_width();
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
  const bool beside = examples_fit(extras_.examples, columns);
  for (const help_example& example : extras_.examples) {
    out += whole_example(example, columns, beside);
  }
  return out;
}

}  // namespace pi_compare
