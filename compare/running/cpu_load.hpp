// What other work did on the machine around a sweep: the load average at
// its start and end, and the CPU time other processes took on the CPUs it
// may use, from the kernel's accounts (/proc/loadavg, /proc/stat) less the
// CPU time of pi_compare and every program it ran.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/sweep.hpp"

namespace pi_compare {

// The one-minute load average in /proc/loadavg's text, if it holds one.
std::optional<double> load_average_in(std::string_view loadavg_text);

// The clock ticks that the given CPUs spent busy (user, nice, system, irq,
// softirq and steal: everything but idle and waiting for I/O), summed from
// /proc/stat's text; the whole machine's "cpu" line when none is given.
// None when the text lacks a CPU's line or a line does not parse.
std::optional<std::uint64_t> busy_ticks_in(std::string_view stat_text,
                                           const std::vector<int>& cpus);

// The CPUs kept busy on average by other processes over wall_seconds:
// the machine's busy time less this process's own, between 0 and the
// cpus counted.
double others_cpus(std::uint64_t busy_ticks, double ticks_per_second,
                   double own_cpu_seconds, double wall_seconds,
                   std::size_t cpus);

// The one-minute load average now, if the system gives it; a test build
// reads the moment's figure from PI_COMPARE_TEST_LOAD instead when it is set
// ("START,END,OTHERS", three numbers), as it does the others' CPUs, so that
// tests through the binary choose how busy the machine was.
enum class sweep_moment { start, end };
std::optional<double> read_load_average(sweep_moment moment);

// Watches the usable CPUs from the start of a sweep to its end.
class cpu_load_watch {
 public:
  explicit cpu_load_watch(std::vector<int> usable_cpus);
  // The load average at the end and the others' CPUs into machine.
  void finish(machine_info& machine) const;

 private:
  struct reading {
    std::optional<std::uint64_t> busy_ticks;
    double own_cpu_seconds = 0.0;
    std::chrono::steady_clock::time_point at;
  };
  [[nodiscard]] reading read_now() const;

  std::vector<int> cpus_;
  reading start_;
};

}  // namespace pi_compare
