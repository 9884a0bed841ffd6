// What a program's standard output says, read back into its parts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pi_compare {

enum class frame_variant { openmp, plain };

// "plain" or "openmp", as the saved file spells it.
inline const char* frame_variant_name(frame_variant variant) {
  return variant == frame_variant::plain ? "plain" : "openmp";
}

struct greeting_line {
  int thread = 0;
  int team = 0;
};

struct parsed_report {
  frame_variant variant = frame_variant::openmp;
  std::vector<greeting_line> greetings;  // in the order printed
  std::string result_text;               // the 16 digits as printed
  double result = 0.0;
  double cpu_seconds = 0.0;
  std::optional<double> wtime_seconds;  // OpenMP variant only
  double timeofday_seconds = 0.0;
};

}  // namespace pi_compare
