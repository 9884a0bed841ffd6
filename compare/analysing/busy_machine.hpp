// Whether other work kept the machine busy around a sweep, in one sentence
// that every output says first.
#pragma once

#include <string>

#include "model/sweep.hpp"

namespace pi_compare {

// "The machine was busy: load average 19.8 at the start and 21.0 at the
// end, and other processes kept 12.3 of its 15 CPUs busy during the sweep;
// ..." with what that does to the large teams, or "" when nothing says the
// machine was busy.
std::string busy_machine_sentence(const sweep_context& context);

}  // namespace pi_compare
