// What a sweep runs when the command line leaves something out.
#pragma once

#include <vector>

#include "model/machine.hpp"
#include "options/options.hpp"

namespace pi_compare {

// 1, 2, 4, ... below the count of CPUs this process may use, then the count.
std::vector<int> default_threads(int cpu_count);

// Every program, the default team sizes of the machine, and the programs
// beside pi_compare for a build given no directory.
compare_options with_defaults(compare_options options,
                              const machine_info& machine);

}  // namespace pi_compare
