// Whether other work kept the machine busy around a sweep.
#include "analysing/busy_machine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

// The CPUs that other work took. Measured over the sweep, with the
// sweep's own CPU time taken off, the others' CPUs say it directly and
// decide alone. A sweep saved before they were measured has only the load
// averages: the one at the start is other work's alone, and the one at
// the end still holds the sweep's own last runs, which keep at most the
// largest team runnable, so that many are taken off it. Both are
// one-minute averages of the whole machine that lag (a build just ended
// is still in them) and count tasks waiting on the disk, so from them
// alone a slowdown is only possible.
std::vector<double> others_readings(const machine_info& machine,
                                    int largest_team) {
  if (machine.others_cpus) return {*machine.others_cpus};
  std::vector<double> readings{machine.load_average};
  if (machine.load_average_end) {
    readings.push_back(*machine.load_average_end - largest_team);
  }
  return readings;
}

}  // namespace

std::string load_readings_text(const machine_info& machine) {
  // One decimal: the load averages are one-minute means that lag, and the
  // others' CPUs come from whole clock ticks, so a second decimal would be
  // noise.
  std::string text =
      fmt::format("load average {:.1f} at the start", machine.load_average);
  if (machine.load_average_end) {
    text += fmt::format(" and {:.1f} at the end", *machine.load_average_end);
  }
  if (machine.others_cpus) {
    text += fmt::format(
        ", and other processes kept {:.1f} of the {} busy during the sweep",
        *machine.others_cpus,
        count_phrase(static_cast<std::uint64_t>(machine.usable_cpu_count),
                     "CPU"));
  }
  return text;
}

std::string busy_machine_sentence(const sweep_context& context) {
  const machine_info& machine = context.machine;
  const int largest_team =
      context.threads.empty()
          ? 1
          : *std::max_element(context.threads.begin(), context.threads.end());
  // The CPUs the sweep leaves free: other work up to that many takes no
  // CPU from any team. Work on less than one CPU between them is within a
  // quiet machine's daemons and never makes the machine busy, even where
  // the largest team takes every CPU.
  const int sweep_leaves_free =
      std::max(0, machine.usable_cpu_count - largest_team);
  const auto says_busy = [&](double taken) {
    return taken >= 1.0 && taken > sweep_leaves_free;
  };
  const std::vector<double> readings = others_readings(machine, largest_team);
  if (std::none_of(readings.begin(), readings.end(), says_busy)) return "";
  // The teams that had to share: those larger than the CPUs the busiest
  // reading leaves whole.
  const double taken = *std::max_element(readings.begin(), readings.end());
  const int left = std::max(
      0, static_cast<int>(std::floor(machine.usable_cpu_count - taken)));
  const std::string teams =
      left == 0 ? "every team"
                : "teams of more than " +
                      count_phrase(static_cast<std::uint64_t>(left), "thread");
  return "The machine was busy: " + load_readings_text(machine) + "; " + teams +
         (machine.others_cpus ? " ran" : " may have run") +
         " slower than this machine runs them idle.";
}

}  // namespace pi_compare
