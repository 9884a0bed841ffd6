// How a verdict reads in the table and the Markdown: its word, and beside
// "inconclusive" the smallest change the cell could have shown.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "model/cell.hpp"
#include "stats/verdict.hpp"

namespace pi_compare {

// "slower", "faster", "no change", or "inconclusive (±12.3%)" (just
// "inconclusive" without an interval).
std::string verdict_text(change_verdict verdict,
                         const std::optional<double>& detectable);

// A cell's verdict beside its reference as verdict_text words it, and its
// bare word ("slower", "inconclusive"); "" for a cell without a ratio.
std::string cell_verdict_text(const cell_summary& cell);
std::string cell_verdict_word(const cell_summary& cell);

// How many cells have each verdict: "8 slower, 2 no change".
std::string tally_text(const std::map<std::string, int>& tally);

// The note under a table whose column (headed column) holds each cell's
// ratio to the reference configuration; verdicts_note (model/
// figure_names.hpp) follows it.
std::string ratio_note(const std::string& column, const std::string& reference);

}  // namespace pi_compare
