// Checking the places a run's runtime showed against the placement.
#include "running/placement_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

// Counts distinct cores rather than CPUs: eight usable CPUs, two to a core, give 4.
std::size_t usable_physical_cores(const placement_rules& rules) {
  std::set<long> cores;
  for (const int cpu : rules.cpus.usable_cpus)
    cores.insert(rules.cpus.core(cpu));
  return cores.size();
}

// The binary search needs usable_cpus in ascending order, which is how read_machine_info lists
// them. Stops at the first CPU outside it.
std::string outside_usable(const thread_affinity& line,
                           const placement_rules& rules) {
  for (const int cpu : line.cpus) {
    const std::vector<int>& usable = rules.cpus.usable_cpus;
    if (!std::binary_search(usable.begin(), usable.end(), cpu)) {
      return fmt::format(
          "thread {} was allowed CPU {}, outside the CPUs pi_compare may use "
          "({})",
          line.thread, cpu, cpu_list_text(usable));
    }
  }
  return {};
}

// Lines that cannot all be the runtime's: one team, each of its threads
// shown once. A program can print the format's lines itself, and a line it
// made up must not pass for a thread that kept to its place.
std::string team_problem(const std::vector<thread_affinity>& threads) {
  // No lines at all is not a problem here, so a run that showed no places passes.
  if (threads.empty()) return {};
  const int team = threads.front().team;
  std::set<int> shown;
  for (const thread_affinity& line : threads) {
    if (line.team != team) {
      return fmt::format(
          "the runtime's place lines name a team of {} and one of {}", team,
          line.team);
    }
    // Threads are numbered from 0, so a team of 4 has threads 0 to 3 and a line for thread 4
    // contradicts its own team size.
    if (line.thread >= team) {
      return fmt::format(
          "the runtime's place line for thread {} names a "
          "team of only {}",
          line.thread, team);
    }
    if (!shown.insert(line.thread).second) {
      return fmt::format("the runtime showed the place of thread {} twice",
                         line.thread);
    }
  }
  // The numbers in shown are now distinct and below the team size, so any gap is a thread without
  // a line: a team of 4 showing 0, 1 and 3 lacks thread 2. The CPU list formatter is reused for
  // thread numbers.
  std::vector<int> missing;
  for (int thread = 0; thread < team; ++thread) {
    if (shown.count(thread) == 0) missing.push_back(thread);
  }
  if (missing.empty()) return {};
  return fmt::format("{} {} of the team of {} showed no place",
                     missing.size() == 1 ? "thread" : "threads",
                     cpu_list_text(missing), team);
}

}  // namespace

std::string placement_problem(const affinity_lines& found,
                              const placement_rules& rules) {
  // Comes first because the threads on dropped lines are absent from found.threads, and the team
  // check would wrongly report them as having shown no place.
  if (found.lines_past_limit > 0) {
    return fmt::format(
        "the runtime's place lines name more than {} CPUs in all, more than "
        "{} can show on {}; {} past them not kept",
        found.cpu_limit(),
        count_phrase(static_cast<std::uint64_t>(found.team), "thread"),
        count_phrase(static_cast<std::uint64_t>(found.machine_cpus), "CPU"),
        count_phrase(found.lines_past_limit, "line"));
  }
  return placement_problem(found.threads, found.unreadable, rules);
}

std::string placement_problem(const std::vector<thread_affinity>& threads,
                              const std::vector<std::string>& unreadable,
                              const placement_rules& rules) {
  // Tested before the team for a similar reason: the thread on an unreadable line would otherwise
  // be reported as missing.
  if (!unreadable.empty()) {
    return "the runtime's place line '" + printable(unreadable.front()) +
           "' cannot be read";
  }
  if (std::string problem = team_problem(threads); !problem.empty()) {
    return problem;
  }
  for (const thread_affinity& line : threads) {
    // Must precede the core checks below, which take cpus.front() and need a non-empty list.
    if (line.cpus.empty()) {
      return fmt::format("thread {} was allowed no CPU", line.thread);
    }
    if (std::string problem = outside_usable(line, rules); !problem.empty()) {
      return problem;
    }
  }
  if (!rules.one_core_each) return {};
  // The thread that first showed a core, by core.
  std::map<long, int> holder;
  int team = 0;
  for (const thread_affinity& line : threads) team = std::max(team, line.team);
  // The team check has passed, so every line names the same team and the maximum is its size, or 0
  // without lines. Four threads on four usable cores must not share; five on four cannot avoid it,
  // so sharing is then accepted.
  const bool fits =
      static_cast<std::size_t>(team) <= usable_physical_cores(rules);
  for (const thread_affinity& line : threads) {
    // The thread's first CPU sets the core its others must match, so a thread allowed both CPUs of
    // one core still passes.
    const long core = rules.cpus.core(line.cpus.front());
    for (const int cpu : line.cpus) {
      if (rules.cpus.core(cpu) != core) {
        return fmt::format(
            "thread {} was allowed CPUs {}, more than the one core it was "
            "placed on",
            line.thread, cpu_list_text(line.cpus));
      }
    }
    // emplace leaves an existing entry alone, so held names the first thread seen on this core,
    // whether or not this line added it.
    const auto [held, first] = holder.emplace(core, line.thread);
    if (!first && held->second != line.thread && fits) {
      return fmt::format(
          "threads {} and {} shared the core of CPU {}, though the team of {} "
          "fits the {} usable cores",
          held->second, line.thread, line.cpus.front(), team,
          usable_physical_cores(rules));
    }
  }
  return {};
}

placement_rules rules_for(
    const std::vector<std::pair<std::string, std::string>>& variables,
    bool asked_to_show, const cpu_topology& cpus) {
  placement_rules rules;
  rules.asked_to_show = asked_to_show;
  rules.cpus = cpus;
  // The runtimes read these values in any case.
  std::map<std::string, std::string> set;
  // When a name is given more than once, its last value wins.
  for (const auto& [name, value] : variables) {
    std::string lower = value;
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    set[name] = lower;
  }
  const auto bind = set.find("OMP_PROC_BIND");
  const auto places = set.find("OMP_PLACES");
  // Either affinity variable turns the rule off whatever its value. The other two must match
  // exactly apart from case: "Close" with "CORES" qualifies, while "close,spread" or "cores(4)"
  // does not, and such a run is held only to the general checks.
  rules.one_core_each = set.count("GOMP_CPU_AFFINITY") == 0 &&
                        set.count("KMP_AFFINITY") == 0 && bind != set.end() &&
                        (bind->second == "close" || bind->second == "spread") &&
                        places != set.end() && places->second == "cores";
  return rules;
}

std::vector<int> first_core_cpus(const placement_rules& rules) {
  std::vector<int> cpus;
  const cpu_topology& topology = rules.cpus;
  for (const int cpu : topology.usable_cpus) {
    // front() is reached only inside the loop, so an empty list is never asked for its first CPU.
    // With CPUs 0, 1, 4 and 5 usable and 0 and 4 on one core, the result is 0 and 4.
    if (topology.core(cpu) == topology.core(topology.usable_cpus.front())) {
      cpus.push_back(cpu);
    }
  }
  return cpus;
}

}  // namespace pi_compare
