// Putting the checks of a sweep into words: the verdict's last line and
// the table of each check's own count, both from the checks as made.
#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"
#include "writing/presentation.hpp"
#include "writing/table.hpp"

namespace pi_compare {

// Whether the sweep stopped early, then "all N checks held over R runs"
// when every check was made and held, "N checks held over R runs" and each
// check not made when some were not, or which failed.
std::vector<verdict_line> checks_lines(const sweep_results& results);

// A row a check: its name and "23 of 23 runs" (the runs that held it of
// those it applied to), or "not checked: REASON" where it applied to none.
text_table checks_table(const sweep_results& results);

}  // namespace pi_compare
