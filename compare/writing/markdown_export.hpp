// The summary as Markdown: a heading and the machine line, the compact
// table, the verdict, the plot beside it and any comparison; the full
// table is in the CSV and the JSON.
#pragma once

#include <string>

#include "model/results.hpp"

namespace pi_compare {

// plot_path is the plot written beside it ("" for none); the image link is
// relative to markdown_path's folder.
std::string summary_markdown(const sweep_results& results,
                             const std::string& markdown_path = "",
                             const std::string& plot_path = "");

}  // namespace pi_compare
