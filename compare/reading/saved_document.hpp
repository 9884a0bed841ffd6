// A saved sweep's JSON document read back into the records it was written
// from, by the field lists of model/schema.hpp.
#pragma once

#include <nlohmann/json.hpp>

#include "model/sweep.hpp"

namespace pi_compare::saved_file {

// Every field checked for presence, type and range, and every report read
// anew from the output it came from. Throws a refusal
// (reading/json_cursor.hpp) that names the field and what is wrong with it.
saved_sweep read_document(const nlohmann::json& document);

}  // namespace pi_compare::saved_file
