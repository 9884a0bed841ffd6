// Each program's scaling law in one line of words, for the verdict under
// the table: "pi_partial_sums: contention σ = 0.004 (0.002–0.006), no
// peak below 64 threads".
#pragma once

#include <string>
#include <vector>

#include "model/scaling_model.hpp"

namespace pi_compare {

// One line per model, in the models' order; the configuration is named
// when with_config. Every figure carries its 95 % interval.
std::vector<std::string> model_readings(
    const std::vector<scaling_model>& models, bool with_config);

}  // namespace pi_compare
