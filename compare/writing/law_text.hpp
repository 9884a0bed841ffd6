// A fitted scaling law in words: its test, and its figures only where the
// test does not reject it.
#pragma once

#include <string>

#include "model/results.hpp"

namespace pi_compare {

// "the USL fits (p = 0.43): one thread at ..., contention σ < 0.00180, ...",
// "the USL does not fit these points (p < 0.0001)", or the entry cost's
// growth with both lines' tests; then the teams off the law, if any.
std::string law_text(const scaling_model& model);

}  // namespace pi_compare
