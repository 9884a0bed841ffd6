// The warnings printed before a sweep.
#include "running/sweep_warnings.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace pi_compare {
namespace {

// Tests each condition on its own and adds a sentence for it, so several can come back together,
// in the order tested, or none. The largest team serves both the CPU count and thread limit
// checks, and binds_nothing decides the one on unbound threads.
bool binds_nothing(const thread_placement& placement) {
  if (placement.chosen_by == placement_choice::unbound) return true;
  // choose_placement files a user's OMP_PROC_BIND=false under user, so it has to be recognised by
  // value; with OMP_PLACES set as well, this is false.
  return placement.variables.size() == 1 &&
         placement.variables.front().first == "OMP_PROC_BIND" &&
         placement.variables.front().second == "false";
}

}  // namespace

std::vector<std::string> sweep_warnings(const std::vector<int>& teams,
                                        const thread_placement& placement,
                                        const team_rules& rules,
                                        const machine_info& machine) {
  std::vector<std::string> warnings;
  // max_element gives end() for an empty list, which must not be dereferenced.
  const int largest =
      teams.empty() ? 1 : *std::max_element(teams.begin(), teams.end());
  if (largest > machine.usable_cpu_count) {
    warnings.push_back(
        fmt::format("a team of {} outnumbers the {} cores: its times measure "
                    "oversubscription",
                    largest, machine.usable_cpu_count));
  }
  // Strictly above half: on 8 CPUs a load of 4.0 adds nothing, 4.1 warns.
  if (machine.load_average > 0.5 * machine.usable_cpu_count) {
    warnings.push_back(fmt::format(
        "the load average is {:.1f} on {} cores: other work will show in the "
        "times",
        machine.load_average, machine.usable_cpu_count));
  }
  if (!machine.migrations_problem.empty()) {
    warnings.push_back("CPU migrations: not available (" +
                       machine.migrations_problem +
                       "); each run's cpu_migrations is null");
  }
  if (binds_nothing(placement)) {
    warnings.emplace_back(
        "threads are unbound: a worker can land on the main thread's core and "
        "the parallel kernels then take whole scheduler ticks (compare min "
        "with median)");
  }
  warnings.insert(warnings.end(), rules.notes.begin(), rules.notes.end());
  // Presence is tested before the value is read. With a largest team of 8, a limit of 4 warns and
  // 8 does not.
  if (rules.thread_limit && *rules.thread_limit < largest) {
    warnings.push_back(fmt::format(
        "OMP_THREAD_LIMIT={} caps every team at {} threads: cells that asked "
        "for more show the team that ran",
        *rules.thread_limit, *rules.thread_limit));
  }
  return warnings;
}

}  // namespace pi_compare
