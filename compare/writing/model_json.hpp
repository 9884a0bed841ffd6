// The scaling models as the JSON export holds them.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "model/scaling_model.hpp"

namespace pi_compare {

// One object per model: its law, parameters with their 95 % intervals, the
// criterion, every measured team beside the law (residual, band, flag) and
// the curve drawn.
nlohmann::json models_json(const std::vector<scaling_model>& models);

}  // namespace pi_compare
