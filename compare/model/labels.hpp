// The words a configuration's label is made of, spelled so that no two
// configurations share a label: a value or a sweep's name that holds a
// separator is quoted.
#pragma once

#include <string>
#include <string_view>

namespace pi_compare {

// A varied value as a label holds it (KEY=VALUE, the pairs separated by
// spaces): bare when it is not empty and holds no space, control
// character, quote or backslash; otherwise in single quotes, each quote
// and backslash after a backslash: OMP_PLACES='{0}, {1}', X='', Y='it\'s'.
std::string label_value(std::string_view value);

// A sweep's name as the labels of a merged sweep hold it (NAME or
// NAME/CONFIG): bare unless it holds a '/', a control character, a quote
// or a backslash, then quoted as above.
std::string label_sweep_name(std::string_view name);

}  // namespace pi_compare
