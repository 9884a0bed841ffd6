// Makes sure descriptors 0, 1 and 2 are open before anything else is.
#pragma once

namespace pi_compare {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// no pipe or file opened later takes one of their numbers (and a program
// started later writes its report into it); false when that fails.
bool ensure_standard_descriptors();

}  // namespace pi_compare
