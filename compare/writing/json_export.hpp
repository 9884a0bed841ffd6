// A sweep's results as JSON: the machine, the settings, every raw run, the
// cells and the comparisons.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "model/results.hpp"

namespace pi_compare {

// Strings as collected; whatever is not UTF-8 in them becomes U+FFFD only
// when dumped (see json_text).
nlohmann::json sweep_json(const sweep_results& results);

// The JSON export's text: never throws on bytes that are not UTF-8.
// Indented by two, or on one line when compact (the same data, smaller,
// for the HTML page).
std::string json_text(const sweep_results& results, bool compact = false);

}  // namespace pi_compare
