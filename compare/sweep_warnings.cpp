// The warnings printed before a sweep, and the OpenMP settings behind them.
#include "sweep_warnings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace pi_compare {
namespace {

// The value the programs will see: --env over the inherited environment.
std::string effective(const std::string& name, const environment_overrides& env,
                      const machine_info& machine) {
  // An override that removes the variable is still found here and gives "", so the inherited value
  // does not show through. Callers therefore cannot tell a removed, unset or empty variable apart.
  const auto given = env.find(name);
  if (given != env.end()) return given->second.value_or("");
  const auto inherited = machine.openmp_environment.find(name);
  return inherited != machine.openmp_environment.end() ? inherited->second : "";
}

// Everything but an empty text and "false" in any letter case counts as true, so binding policies
// such as "close" or "spread" do too. The lambda takes unsigned char because tolower is undefined
// for negative values.
bool is_true(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return !value.empty() && value != "false";
}

}  // namespace

std::vector<std::string> sweep_warnings(const std::vector<int>& teams,
                                        const environment_overrides& env,
                                        const machine_info& machine) {
  std::vector<std::string> warnings;
  // max_element on an empty list returns end(), which must not be dereferenced.
  const int largest =
      teams.empty() ? 1 : *std::max_element(teams.begin(), teams.end());
  if (largest > machine.cores) {
    warnings.push_back(
        fmt::format("a team of {} outnumbers the {} cores: its times measure "
                    "oversubscription",
                    largest, machine.cores));
  }
  // Half the cores is the limit: on 8 cores a load of 4.0 passes and 4.1 warns.
  if (machine.load_average > 0.5 * machine.cores) {
    warnings.push_back(fmt::format(
        "the load average is {:.1f} on {} cores: other work will show in the "
        "times",
        machine.load_average, machine.cores));
  }
  if (!is_true(effective("OMP_PROC_BIND", env, machine))) {
    warnings.emplace_back(
        "threads are unbound: a worker can land on the main thread's core and "
        "the parallel kernels then take whole scheduler ticks; --env "
        "OMP_PROC_BIND=true steadies them (compare min with median)");
  }
  return warnings;
}

bool teams_are_exact(const environment_overrides& env,
                     const machine_info& machine) {
  // A thread limit of any size makes this false, even one above the largest team, because its
  // value is not compared with the teams.
  return !is_true(effective("OMP_DYNAMIC", env, machine)) &&
         effective("OMP_THREAD_LIMIT", env, machine).empty();
}

}  // namespace pi_compare
