// pi_compare's --help as its users read it, for all three commands: a usage
// line per command, the command's summary, its options in their groups,
// notes and examples, wrapped to the terminal.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace pi_compare {

struct help_example {
  std::string command;  // shown whole, as it is typed
  std::string comment;  // what it does
};

struct help_extras {
  std::vector<std::string> usage;  // one line a command
  std::vector<std::string> notes;  // paragraphs after the options
  std::vector<help_example> examples;
};

// An app's help, wrapped to the terminal (80 columns when piped): its
// description is the summary, and every option of a group other than "" is
// listed under its group, in the order added; the usage lines name the
// positional arguments.
class help_layout : public CLI::Formatter {
 public:
  explicit help_layout(help_extras extras) : extras_(std::move(extras)) {}
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;

 private:
  help_extras extras_;
};

}  // namespace pi_compare
