// Where a run's threads were allowed to run, as the OpenMP runtime showed
// it, and what the placement asked of it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pi_compare {

// One thread's line: its number, its team's size and the CPUs it was
// allowed, sorted and each once.
struct thread_affinity {
  int thread = 0;
  int team = 0;
  std::vector<int> cpus;
};

// What every run of a configuration must show of its threads' places.
struct placement_rules {
  // pi_compare asked the runtime to show them (the user had not set
  // OMP_DISPLAY_AFFINITY); otherwise nothing is checked.
  bool asked_to_show = false;
  // Cores as places, bound close or spread: each thread within one core,
  // and no two threads on one core while the team fits the cores.
  bool one_core_each = false;
  std::vector<int> usable_cpus;  // sorted: the CPUs pi_compare may use
  // The core of every usable CPU (its package and core numbers in one);
  // a CPU missing here is a core of its own.
  std::map<int, long> core_of;
};

// "0-3,8": the runtimes' way of writing a set of CPUs.
inline std::string cpu_list_text(const std::vector<int>& cpus) {
  std::string text;
  for (std::size_t k = 0; k < cpus.size();) {
    std::size_t last = k;
    while (last + 1 < cpus.size() && cpus[last + 1] == cpus[last] + 1) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(cpus[k]);
    if (last > k) text += '-' + std::to_string(cpus[last]);
    k = last + 1;
  }
  return text;
}

}  // namespace pi_compare
