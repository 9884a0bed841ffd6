// A sweep's comparison with a saved baseline as the table and the Markdown
// show it.
#pragma once

#include <string>

#include "model/results.hpp"
#include "writing/table.hpp"

namespace pi_compare {

// The heading over the comparison: both labels, the threshold, and the
// set-up differences ("same machine and set-up" when there are none).
std::string baseline_heading(const baseline_report& report,
                             const std::string& label);

// One row per cell both sweeps have; the one-sided cells as notes.
text_table baseline_table(const baseline_report& report);

// The section after the summary: a blank line, the heading and the table,
// aligned for a terminal or as Markdown; "" without a baseline.
std::string baseline_section(const sweep_results& results, bool markdown);

}  // namespace pi_compare
