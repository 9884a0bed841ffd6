// pi_compare's manual page and its bash completion, both written from the
// command tree the parser parses, so that neither can fall behind --help.
// The build writes them into the files the package installs.
#pragma once

#include <string>

namespace pi_compare {

// pi_compare(1) in roff: the sweep, then `report` and `slurm`, each with its
// usage, summary, options by group, notes and examples.
std::string manual_page();

// A bash completion script for pi_compare: the commands, every option of
// each, the words a value can be, and files or folders where one is named.
std::string bash_completion();

}  // namespace pi_compare
