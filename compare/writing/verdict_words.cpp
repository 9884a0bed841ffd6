// The words of the four verdicts.
#include "writing/verdict_words.hpp"

#include <fmt/format.h>

namespace pi_compare {

// The detectable change is a fraction, so 0.123 reads "inconclusive (±12.3%)"; with any other
// verdict it is ignored.
std::string verdict_text(change_verdict verdict,
                         const std::optional<double>& detectable) {
  std::string text = verdict_name(verdict);
  if (verdict == change_verdict::inconclusive && detectable) {
    text += fmt::format(" (±{:.1f}%)", *detectable * 100.0);
  }
  return text;
}

// A cell with no comparison, such as one that has no reference to be set against, gives an empty
// text.
std::string cell_verdict_text(const cell_summary& cell) {
  const auto& compared = cell.against_reference;
  return compared ? verdict_text(compared->verdict, compared->detectable) : "";
}

std::string cell_verdict_word(const cell_summary& cell) {
  return cell.against_reference ? verdict_name(cell.against_reference->verdict)
                                : "";
}

// The map yields its keys in sorted order, so "no change" comes before "slower" whatever their
// counts; an empty tally gives an empty text.
std::string tally_text(const std::map<std::string, int>& tally) {
  std::string text;
  for (const auto& [verdict, count] : tally) {
    if (!text.empty()) text += ", ";
    text += fmt::format("{} {}", count, verdict);
  }
  return text;
}

std::string ratio_note(const std::string& column,
                       const std::string& reference) {
  return column +
         ": the cell's median time over the same cell of the reference "
         "configuration, " +
         reference + ", with its bootstrap 95% interval and verdict.";
}

}  // namespace pi_compare
