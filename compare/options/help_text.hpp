// pi_compare's --help as its users read it: a usage line per command, the
// options in groups, notes and examples, wrapped to the terminal.
#pragma once

#include <string>
#include <vector>

namespace pi_compare {

struct help_option {
  std::string group;  // "What to run", "How many runs", ...
  std::string name;   // "--threads LIST"
  std::string text;   // what it does, one paragraph
};

struct help_page {
  std::string summary;                // one paragraph under the usage
  std::vector<std::string> usage;     // one line a command
  std::vector<help_option> options;   // in the order shown, grouped by group
  std::vector<std::string> notes;     // paragraphs after the options
  std::vector<std::string> examples;  // "command  # what it does" lines
};

// The width --help wraps to: the terminal's when standard output is one
// wider than 80 columns (at most 100), else 80.
int help_width();

// Every line within width columns; an option's text starts in a column of
// its own under its name when the name is long.
std::string render_help(const help_page& page, int width);

}  // namespace pi_compare
