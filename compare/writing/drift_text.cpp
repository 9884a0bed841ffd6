// Putting a baseline comparison's drift into words.
#include "writing/drift_text.hpp"

#include <cmath>

#include "base/printable_text.hpp"
#include "writing/figure_text.hpp"

namespace pi_compare {
namespace {

// How much slower or faster a ratio is, as a percentage of the old time.
double percent_apart(double shift) { return std::fabs(shift - 1.0) * 100.0; }

// A ratio of exactly 1 counts as "slower".
const char* direction(double shift) {
  return shift >= 1.0 ? "slower" : "faster";
}

}  // namespace

// The percentage carries no sign, as the word gives the direction: 1.152 is 15.2% slower, 0.8 is
// 20% faster.
std::string shift_words(double shift) {
  return significant(percent_apart(shift)) + "% " + direction(shift);
}

namespace {

// Reads drift without a test, so the caller must have made sure it is there, as drift_sentences
// does.
std::vector<std::string> shift_sentences(const baseline_report& report) {
  std::vector<std::string> lines;
  const machine_drift& drift = *report.comparison.drift;
  if (!shift_beyond(drift.shift, report.threshold)) return lines;
  std::string size = shift_words(drift.shift);
  if (drift.ci95) {
    // In the direction named, so that the smaller change comes first.
    const double sign = drift.shift >= 1.0 ? 1.0 : -1.0;
    // For a shift of 0.9 with the interval 0.85 to 0.95 the sign is -1, which gives 15 and 5; fmin
    // and fmax put them in order as 5 to 15. An interval that reaches past 1 gets a negative lower
    // end.
    const double a = (drift.ci95->low - 1.0) * 100.0 * sign;
    const double b = (drift.ci95->high - 1.0) * 100.0 * sign;
    size += " (" +
            interval_text({std::fmin(a, b), std::fmax(a, b)}, significant) +
            "%)";
  }
  // What the shift was taken from: a median over few cells is theirs alone.
  const std::string basis =
      "the median change of " + count_phrase(drift.cells, "cell") +
      (drift.from_identical_files ? " of the same files" : " in common");
  // This case and the next return early, so the sentence about "the machine" is kept for sweeps
  // with neither different nodes nor a set-up apart.
  if (drift.other_nodes) {
    lines.push_back("'" + printable(report.current_label) + "' ran " + size +
                    " than '" + printable(report.label) + "': " + basis);
    lines.push_back("not corrected for drift: " + drift.not_corrected +
                    ", so each cell is judged against 1");
    return lines;
  }
  if (drift.set_up_apart) {
    lines.push_back(
        basis + " is " + size +
        ", and each cell is judged against 1: " + drift.not_corrected);
    return lines;
  }
  lines.push_back("the machine ran " + size +
                  " than when the baseline was made: " + basis);
  lines.push_back(drift.corrected
                      ? "each cell is judged on its change beyond that shift "
                        "(--no-drift-correction judges against 1)"
                      : "each cell is judged against 1, not beyond that "
                        "shift: " +
                            drift.not_corrected);
  return lines;
}

}  // namespace

// The scatter is reported even when the shift is within the threshold and shift_sentences adds
// nothing.
std::vector<std::string> drift_sentences(const baseline_report& report) {
  if (!report.comparison.drift) return {};
  std::vector<std::string> lines = shift_sentences(report);
  const double scatter = report.comparison.drift->cell_scatter;
  if (scatter > 0.0) {
    // The scatter is turned from a logarithmic scale into a percentage: 0.05 gives about 5.1%.
    lines.push_back("the cells differ between the two sweeps by about " +
                    significant(std::expm1(scatter) * 100.0) +
                    "% more than their runs show, and each cell's interval "
                    "carries that too");
  }
  return lines;
}

std::vector<std::string> same_file_sentences(const baseline_report& report) {
  std::vector<std::string> lines;
  if (!report.comparison.drift) return lines;
  for (const auto& [program, shift] :
       report.comparison.drift->identical_programs) {
    // Programs that moved no further than the threshold are left out, so the list can be empty
    // even with identical files.
    if (!shift_beyond(shift, report.threshold)) continue;
    lines.push_back(printable(program) + ", the same file, is " +
                    shift_words(shift));
  }
  return lines;
}

}  // namespace pi_compare
