// pi_compare's version, as --version prints it and every export records it.
#pragma once

namespace pi_compare {

const char* tool_version();

}  // namespace pi_compare
