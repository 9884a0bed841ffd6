// The lines in which the OpenMP runtime shows each thread's place
// (OMP_DISPLAY_AFFINITY): the format pi_compare asks for, and taking those
// lines out of what a program printed.
#pragma once

#include <string>
#include <vector>

#include "model/configuration.hpp"

namespace pi_compare {

// OMP_AFFINITY_FORMAT: %n is the thread's number, %N its team's size, %A
// the CPUs it may run on ("0-3,8"). GCC's runtime prints the lines on
// standard error, LLVM's on standard output, between the greetings.
inline constexpr char affinity_format[] =
    "pi_compare place: thread %n of %N, CPUs %A";

struct affinity_lines {
  std::vector<thread_affinity> threads;  // in the order printed
  std::vector<std::string> unreadable;   // lines of the format's start only
};

// Takes every whole line that starts as the format does out of text, and
// reads each; what is left is exactly what the program printed itself.
void take_affinity_lines(std::string& text, affinity_lines& found);

}  // namespace pi_compare
