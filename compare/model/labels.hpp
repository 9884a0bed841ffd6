// The words a configuration's label is made of, spelled so that no two
// configurations share a label: a value or a sweep's name that holds a
// separator is quoted.
#pragma once

#include <string>
#include <string_view>

namespace pi_compare {

// A varied value as a label holds it (KEY=VALUE, the pairs separated by
// spaces): bare when it is not empty and holds no space, control
// character, quote, backslash or byte that is not UTF-8; otherwise in
// single quotes, each quote and backslash after a backslash and each byte
// that is not UTF-8 as \xNN, so that the label survives the JSON export
// as it is: OMP_PLACES='{0}, {1}', X='', Y='it\'s', Z='\xFF'.
std::string label_value(std::string_view value);

// A sweep's name as the labels of a merged sweep hold it (NAME or
// NAME/CONFIG): bare unless it holds a '/', a control character, a
// quote, a backslash or a byte that is not UTF-8, then quoted as above.
std::string label_sweep_name(std::string_view name);

}  // namespace pi_compare
