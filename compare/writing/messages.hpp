// What pi_compare says on standard error: one line each after
// "pi_compare: ", warnings in yellow when coloured, and each broken
// invariant with the run's output beneath it.
#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"
#include "model/run.hpp"
#include "model/sweep.hpp"

namespace pi_compare {

void say(const std::string& message);
void say_each(const std::vector<std::string>& messages);

// Warnings, each as "warning: ...", in yellow when coloured.
void warn_each(const std::vector<std::string>& warnings, bool coloured);

// Why the sweep ended before its plan did, if it did.
void report_early_end(const sweep_outcome& outcome);

// One FAILED line per violation, and the start of the run's output,
// printable so that no program's bytes reach the terminal as they are.
void report_violations(const std::vector<violation>& violations,
                       const std::vector<run_record>& runs);

// When no standard descriptor can be trusted: the message goes wherever it
// can, and the exit status follows.
int refuse_without_descriptors();

}  // namespace pi_compare
