// Reading what a sweep runs on from the system.
#pragma once

#include <string>

#include "model/sweep.hpp"

namespace pi_compare {

machine_info read_machine_info();

// The host's name, for a sweep given no --label; "unnamed" when the system
// gives none.
std::string host_name();

}  // namespace pi_compare
