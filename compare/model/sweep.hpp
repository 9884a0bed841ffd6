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

struct sweep_context {
  machine_info machine;
  std::uint64_t seed = 0;
  int warmup = 0;
  int runs = 0;
  std::vector<int> threads;  // the team sizes, as --threads gives them
  std::vector<std::string> programs;
  std::vector<std::pair<std::string, std::string>> env;  // --env
  double timeout_seconds = 0.0;
  double sweep_seconds = 0.0;  // the whole sweep, as pi_compare saw it
  std::vector<std::string> warnings;
  // The reference configuration's (the first); every configuration's own
  // is in configurations.
  thread_placement placement;
  team_rules team_limits;  // what the environment lets the runtime do
  std::vector<configuration_setup> configurations;  // never empty once run
  std::optional<double> precision;                  // --precision as a fraction
  int max_runs = 0;
  std::optional<double> max_cell_seconds;  // --max-cell-seconds
  // --budget: the whole sweep's wall seconds, warm-ups included; and
  // --until-decided, which spends it on the cells still inconclusive.
  std::optional<double> budget_seconds;
  bool until_decided = false;
  double threshold = 0.05;  // --threshold as a fraction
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
