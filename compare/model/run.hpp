// The four programs pi_compare runs and what every result is measured
// against; one run of a program: as planned, how it is run, and what it
// left, its standard output read back into its parts.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/child_process.hpp"
#include "midpoint_rule.hpp"
#include "model/configuration.hpp"

namespace pi_compare {

// In the order the tables list them; the first is the serial kernel that
// every speedup is taken against.
inline const std::vector<std::string> all_programs{
    "pi_serial_plain", "pi_serial", "pi_partial_sums", "pi_locked_terms"};

inline const std::string serial_kernel_program = all_programs.front();

inline bool is_serial_program(const std::string& program) {
  return program == "pi_serial_plain" || program == "pi_serial";
}

// Whether the program is built with OpenMP, and so has a team: the serial
// kernel is not, and runs the same whatever team it is asked for.
inline bool uses_openmp(const std::string& program) {
  return program != serial_kernel_program;
}

constexpr double pi_double = 3.141592653589793;
constexpr double pi_tolerance = 1e-12;
// The programs beside pi_compare are built from the same source.
constexpr double terms_per_run = static_cast<double>(pi::n);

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

// A cell's identity in every stage and output: its configuration's label
// (unique within a sweep, and what pairs a configuration with its like in
// another sweep), its program and its team.
struct cell_key {
  std::string config;  // "" for an unlabelled configuration
  std::string program;
  int team = 1;
};

inline bool operator<(const cell_key& a, const cell_key& b) {
  return std::tie(a.config, a.program, a.team) <
         std::tie(b.config, b.program, b.team);
}

inline bool operator==(const cell_key& a, const cell_key& b) {
  return std::tie(a.config, a.program, a.team) ==
         std::tie(b.config, b.program, b.team);
}

inline bool operator!=(const cell_key& a, const cell_key& b) {
  return !(a == b);
}

// A run of a cell: warmups first, then the counted repeats.
struct planned_run : cell_key {
  bool warmup = false;
  int repeat = 0;                // 0-based within its cell and kind
  std::size_t config_index = 0;  // into the sweep's configurations
  // An untimed run (warmup is set too) with the critical-entry counter
  // loaded: the count, not the time, is what it is for.
  bool count_critical = false;
};

struct run_settings {
  // Its programs' folder, counter, placement rules and migration count; the
  // sweep's context holds it for as long as the runs go.
  const configuration_setup& setup;
  std::map<std::string, std::optional<std::string>> env;  // beyond the team
  double timeout_seconds = 0.0;
  // Passed to every run: when it rises, the running program's group is
  // ended and its record says interrupted.
  const volatile std::sig_atomic_t* interrupt = nullptr;
  // Where pi_compare places the threads, the CPUs of the first usable core
  // (where an OpenMP team's thread 0 runs): the program without OpenMP runs
  // there, so that it does not wander between CPUs either. Empty otherwise.
  std::vector<int> plain_cpus;
};

struct run_record {
  planned_run plan;
  int order = 0;  // position in the sweep
  child_result child;
  std::optional<parsed_report> report;
  std::string parse_problem;
  // What the counter wrote: the run's entries into critical constructs.
  std::optional<std::int64_t> critical_entries = std::nullopt;
  // Each thread's place as the runtime showed it, taken out of the stored
  // output; none when pi_compare did not ask for them (the user set
  // OMP_DISPLAY_AFFINITY, or the program has no OpenMP). Empty when asked
  // and nothing was shown (GCC's runtime shows no team of one).
  std::optional<std::vector<thread_affinity>> affinity;
  // How the places broke the placement asked for, or "".
  std::string placement_problem;
};

// A run whose figures count: it exited 0 in time, its report held the
// exact layout, and its threads ran where they were placed. Any other run
// (one that printed a good report and then failed included) is left out of
// every summary.
[[nodiscard]] inline bool is_valid_run(const run_record& run) {
  return run.child.exited_zero() && !run.child.timed_out &&
         run.report.has_value() && run.placement_problem.empty();
}

}  // namespace pi_compare
