// A baseline comparison's drift in words: how far the machine as a whole
// moved since the baseline was made, and the programs that are the same
// files on both sides.
#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"

namespace pi_compare {

// A shift, new over old, in words: "15.2% slower".
std::string shift_words(double shift);

// First, where the shift every cell shares is beyond the threshold: "the
// machine ran 15.2% slower (12.1–18.3%) than when the baseline was made:
// the median change of 7 cells in common", and whether the cells are
// judged beyond it; of sweeps on different nodes, that they are not.
// Then, where the cells scatter between the two sweeps beyond what their
// runs show, by how much, since every cell is judged with it. Empty when the
// machine did not move that far and the runs explain the scatter.
std::vector<std::string> drift_sentences(const baseline_report& report);

// Each program that is the same file on both sides and moved beyond the
// threshold: "pi_serial_plain, the same file, is 15.2% slower".
std::vector<std::string> same_file_sentences(const baseline_report& report);

}  // namespace pi_compare
