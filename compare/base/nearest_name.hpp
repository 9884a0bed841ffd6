// The known name nearest to a mistyped one, for "did you mean ...?".
#pragma once

#include <string>
#include <vector>

namespace pi_compare {

// The candidate fewest single-character edits away (insertions, deletions,
// substitutions and swaps of neighbours), when it is near enough to be
// what was meant: at most a third of the longer name's characters, and at
// least one. "" when none is.
std::string nearest_name(const std::string& typed,
                         const std::vector<std::string>& candidates);

}  // namespace pi_compare
