// Whether other work kept the machine busy around a sweep, in one sentence
// that every output says first.
#pragma once

#include <string>

#include "model/sweep.hpp"

namespace pi_compare {

// "load average 19.8 at the start and 21.0 at the end, and other processes
// kept 12.3 of the 15 CPUs busy during the sweep", as far as the sweep read
// them: the one way every output states what other work put on the machine.
std::string load_readings_text(const machine_info& machine);

// "The machine was busy: " and the readings above, then what that does to
// the large teams; "" when nothing says the machine was busy.
std::string busy_machine_sentence(const sweep_context& context);

}  // namespace pi_compare
