// The readings under the table: each program's scaling law, and what the
// runs met besides the program.
#pragma once

#include <string>

#include "model/results.hpp"

namespace pi_compare {

// Paragraphs, each after a blank line; in Markdown the laws form a list.
std::string readings_section(const sweep_results& results, bool markdown);

}  // namespace pi_compare
