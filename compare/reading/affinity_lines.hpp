// The lines in which the OpenMP runtime shows each thread's place
// (OMP_DISPLAY_AFFINITY): the format pi_compare asks for, and taking those
// lines out of what a program printed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/configuration.hpp"

namespace pi_compare {

// OMP_AFFINITY_FORMAT: %n is the thread's number, %N its team's size, %A
// the CPUs it may run on ("0-3,8"). GCC's runtime prints the lines on
// standard error, LLVM's on standard output, between the greetings.
inline constexpr char affinity_format[] =
    "pi_compare place: thread %n of %N, CPUs %A";

// The CPUs this machine has, online or not.
[[nodiscard]] long machine_cpu_count();

// Every line of a run lists at most the CPUs the machine has, one line a
// thread: CPU numbers past team × those CPUs are not kept, so that a
// program printing the same wide range on thousands of lines cannot make
// us hold (and export) millions of numbers, while an unbound team on a
// large machine, whose every line lists every CPU, is kept whole.
struct affinity_lines {
  int team = 1;  // the run's, as planned
  long machine_cpus = machine_cpu_count();
  std::vector<thread_affinity> threads;  // in the order printed
  std::vector<std::string> unreadable;   // lines of the format's start only
  std::size_t kept_cpus = 0;             // over every line in threads
  std::size_t lines_past_limit = 0;      // read, but past cpu_limit()

  [[nodiscard]] std::size_t cpu_limit() const {
    return static_cast<std::size_t>(std::max(team, 1)) *
           static_cast<std::size_t>(std::max(machine_cpus, 1L));
  }
};

// Whether err holds the line GCC's runtime prints on standard error when it
// cannot read the machine's cores (no /sys, say), leaving every thread
// unbound whatever OMP_PLACES asks. Only the runtime's whole line counts, so
// that a program printing its words within a line of its own cannot switch
// its placement check off.
[[nodiscard]] bool runtime_cannot_place(std::string_view err);

// Why the runtime's placement was not applied, quoting its words.
[[nodiscard]] std::string runtime_cannot_place_reason();

// Takes every whole line that starts as the format does out of text, and
// reads each; what is left is exactly what the program printed itself.
void take_affinity_lines(std::string& text, affinity_lines& found);

}  // namespace pi_compare
