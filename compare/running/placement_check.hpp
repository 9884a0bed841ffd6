// Whether a run's threads were allowed to run where its placement put
// them, from the places its runtime showed.
#pragma once

#include <string>
#include <vector>

#include "model/configuration.hpp"
#include "reading/affinity_lines.hpp"

namespace pi_compare {

// The first way the places break the rules, in words, or "": the lines
// show one team, each of its threads once; every CPU a
// thread was allowed must be one pi_compare may use; under one_core_each
// every thread's CPUs must lie within one core, and no two threads may share
// a core unless the team outnumbers the usable cores. A line that cannot be
// read breaks them too.
std::string placement_problem(const std::vector<thread_affinity>& threads,
                              const std::vector<std::string>& unreadable,
                              const placement_rules& rules);

// The same for every line taken out of a run's output; lines past the
// CPUs kept break the rules too, as what they showed is not known.
std::string placement_problem(const affinity_lines& found,
                              const placement_rules& rules);

// The rules for a placement: cores as places bound close or spread (the
// tool's own, or the user's) ask for one core each; any other only that the
// threads stay within the usable CPUs. Topology from machine.
placement_rules rules_for(
    const std::vector<std::pair<std::string, std::string>>& variables,
    bool asked_to_show, const cpu_topology& cpus);

// The usable CPUs of the first usable core: where a team bound close or
// spread on cores has its thread 0. Empty when no CPU is usable.
std::vector<int> first_core_cpus(const placement_rules& rules);

}  // namespace pi_compare
