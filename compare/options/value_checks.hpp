// What every value of pi_compare's command lines must be, whatever its
// option, and the readers of the kinds of value several options take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/intervals.hpp"

namespace pi_compare {

constexpr int largest_team = 4096;
constexpr int most_runs = 10000;
// A run that needs longer than a day is not one of these programs'.
constexpr double longest_timeout_seconds = 86400.0;
constexpr int default_max_runs = 50;
// A plan beyond this is a usage error unless --max-planned-runs allows it:
// far beyond any sweep that is meant (the main job plans about 200 runs, a
// comparison of two runtimes about 1000), and within what a plan and its
// records may cost in memory.
constexpr std::uint64_t default_max_planned_runs = 100000;
// --max-planned-runs allows at most this: a plan costs about 100 bytes a
// run before it runs, and every run keeps its output.
constexpr std::uint64_t largest_max_planned_runs = 10000000;

std::vector<std::string> split(const std::string& text, char separator);

// A value from the command line as messages show it.
std::string shown(const std::string& value);

// The one check of an environment variable's name, for --env and --vary
// alike: [A-Za-z_][A-Za-z0-9_]*, so that what the programs get is the
// variable meant (a name with a space, a line break or '=' is none), and
// not OMP_NUM_THREADS, which --threads sets. The problem naming the option
// and its value, or "".
std::string variable_name_problem(const std::string& option,
                                  const std::string& entry,
                                  const std::string& name);

// A decimal number above 0 and at most `most`, as seconds and percentages
// are given; nullopt otherwise (nan and inf included).
std::optional<double> read_amount(const std::string& text, double most);

// The usage problem for arguments that no option takes, each shown in
// quotes so that an empty one is seen, or "" when there are none.
std::string unexpected_arguments(const std::vector<std::string>& extras);

}  // namespace pi_compare
