// The lines in which the OpenMP runtime shows each thread's place
// (OMP_DISPLAY_AFFINITY): the format pi_compare asks for, and taking those
// lines out of what a program printed.
#pragma once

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

// CPU numbers kept from one run's lines in all: a program printing the
// same wide range on thousands of lines cannot make us hold (and export)
// millions of numbers.
inline constexpr std::size_t kept_cpu_limit = std::size_t{1} << 16;

struct affinity_lines {
  std::vector<thread_affinity> threads;  // in the order printed
  std::vector<std::string> unreadable;   // lines of the format's start only
  std::size_t kept_cpus = 0;             // over every line in threads
  std::size_t lines_past_limit = 0;      // read, but past kept_cpu_limit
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
