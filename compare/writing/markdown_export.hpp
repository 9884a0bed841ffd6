// The summary as Markdown.
#pragma once

#include <string>

#include "model/results.hpp"

namespace pi_compare {

// The title and the summary table.
std::string summary_markdown(const sweep_results& results);

}  // namespace pi_compare
