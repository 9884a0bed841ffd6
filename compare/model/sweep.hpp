// A sweep's plan and settings as it ran, and how it ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/configuration.hpp"
#include "model/machine.hpp"
#include "model/placement.hpp"
#include "model/run.hpp"

namespace pi_compare {

// What the command line sets for a sweep, held by the options and, as the
// sweep ran, by its context; the defaults are the command line's.
struct sweep_settings {
  int warmup = 1;
  int runs = 6;  // the fewest whose median has a 95 % interval
  // The team sizes, as --threads gives them; empty until the defaults are
  // filled in (1, 2, 4, ... up to the cores, and the cores).
  std::vector<int> threads;
  std::vector<std::string> programs;  // empty until filled in: all four
  std::vector<std::pair<std::string, std::string>> env;  // --env
  double timeout_seconds = 120.0;
  // --precision: the relative half-width (a fraction) each cell's median
  // interval must reach; runs then starts at 6 and max_runs caps each cell.
  std::optional<double> precision;
  int max_runs = 0;
  std::optional<double> max_cell_seconds;  // with --precision or --budget
  // --budget: the whole sweep's wall seconds, warm-ups included; and
  // --until-decided, which spends it on the cells still inconclusive.
  std::optional<double> budget_seconds;
  bool until_decided = false;
  double threshold = 0.05;  // --threshold as a fraction
};

struct sweep_context : sweep_settings {
  machine_info machine;
  std::uint64_t seed = 0;
  double sweep_seconds = 0.0;  // the whole sweep, as pi_compare saw it
  std::vector<std::string> warnings;
  // The reference configuration's (the first); every configuration's own
  // is in configurations.
  thread_placement placement;
  team_rules team_limits;  // what the environment lets the runtime do
  std::vector<configuration_setup> configurations;  // never empty once run
};

struct sweep_outcome {
  std::vector<run_record> runs;  // the runs that ended by themselves
  std::size_t planned_runs = 0;
  int interruption_signal = 0;  // the signal that stopped the sweep, or 0
  // What stopped pi_compare short of the plan or the end (a run that could
  // not be started, an internal failure), or "".
  std::string error;

  [[nodiscard]] bool interrupted() const { return interruption_signal != 0; }
  // Whether a later round may still run.
  [[nodiscard]] bool stopped() const { return interrupted() || !error.empty(); }
};

// The configurations' labels by index, the reference first.
std::vector<std::string> configuration_labels(const sweep_context& context);

}  // namespace pi_compare
