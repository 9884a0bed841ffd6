// The version the build gives, or "unknown" for a build that gives none.
#include "base/tool_version.hpp"

#ifndef PI_COMPARE_VERSION
#define PI_COMPARE_VERSION "unknown"
#endif

namespace pi_compare {

const char* tool_version() { return PI_COMPARE_VERSION; }

}  // namespace pi_compare
