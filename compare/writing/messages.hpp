// What pi_compare says on standard error besides the violations: one line
// each, after "pi_compare: ".
#pragma once

#include <string>
#include <vector>

#include "model/sweep.hpp"

namespace pi_compare {

void say(const std::string& message);
void say_each(const std::vector<std::string>& messages);

// Warnings, each as "warning: ...", in yellow when coloured.
void warn_each(const std::vector<std::string>& warnings, bool coloured);

// Why the sweep ended before its plan did, if it did.
void report_early_end(const sweep_outcome& outcome);

// When no standard descriptor can be trusted: the message goes wherever it
// can, and the exit status follows.
int refuse_without_descriptors();

}  // namespace pi_compare
