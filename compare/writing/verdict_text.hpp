// How a verdict reads in the table and the Markdown: its word, and beside
// "inconclusive" the smallest change the cell could have shown.
#pragma once

#include <optional>
#include <string>

#include "stats/verdict.hpp"

namespace pi_compare {

// "slower", "faster", "no change", or "inconclusive (±12.3%)" (just
// "inconclusive" without an interval).
std::string verdict_text(change_verdict verdict,
                         const std::optional<double>& detectable);

// The note under a table that shows verdicts: what each word means.
std::string verdict_note(const std::string& column);

}  // namespace pi_compare
