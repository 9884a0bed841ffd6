// The words of the four verdicts.
#include "writing/verdict_words.hpp"

#include <fmt/format.h>

namespace pi_compare {

std::string verdict_text(change_verdict verdict,
                         const std::optional<double>& detectable) {
  std::string text = verdict_name(verdict);
  if (verdict == change_verdict::inconclusive && detectable) {
    text += fmt::format(" (±{:.1f}%)", *detectable * 100.0);
  }
  return text;
}

std::string cell_verdict_text(const cell_summary& cell) {
  const auto& compared = cell.against_reference;
  return compared ? verdict_text(compared->verdict, compared->detectable) : "";
}

std::string cell_verdict_word(const cell_summary& cell) {
  return cell.against_reference ? verdict_name(cell.against_reference->verdict)
                                : "";
}

std::string verdict_note(const std::string& column) {
  return column +
         ": slower or faster when the ratio's 95% interval lies wholly above "
         "or below 1 and the change exceeds the threshold (--threshold); no "
         "change when the interval lies wholly within 1 ± the threshold, an "
         "equivalence the data show rather than assume; otherwise "
         "inconclusive, with the smallest change the cell could have shown "
         "(the interval's half-width) beside it, which more runs narrow.";
}

}  // namespace pi_compare
