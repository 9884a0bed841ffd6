// Setting a sweep up from its options and the machine.
#include "running/configuration_setup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <utility>

#include "base/printable_text.hpp"
#include "model/openmp_environment.hpp"
#include "options/configurations.hpp"
#include "running/sweep_warnings.hpp"
#include "running/thread_placement.hpp"

namespace pi_compare {

std::vector<configuration_setup> set_up_configurations(
    const compare_options& options, const machine_info& machine) {
  std::vector<configuration_setup> setups;
  for (configuration& config :
       cross_configurations(options.builds, options.varied)) {
    std::vector<std::pair<std::string, std::string>> env = options.env;
    env.insert(env.end(), config.env.begin(), config.env.end());
    const variable_map environment =
        effective_environment(machine.openmp_environment, env);
    setups.push_back({std::move(config),
                      choose_placement(environment, options.unbound),
                      read_team_rules(environment)});
  }
  return setups;
}

std::vector<run_settings> settings_for(
    const compare_options& options,
    const std::vector<configuration_setup>& setups,
    const volatile std::sig_atomic_t* stop) {
  std::vector<run_settings> all;
  for (const configuration_setup& setup : setups) {
    run_settings settings;
    settings.bin_dir = setup.config.bin_dir;
    for (const auto& [name, value] : options.env) settings.env[name] = value;
    for (const auto& [name, value] : setup.config.env) {
      settings.env[name] = value;
    }
    for (const auto& [name, value] : setup.placement.added()) {
      settings.env[name] = value;
    }
    settings.timeout_seconds = options.timeout_seconds;
    settings.interrupt = stop;
    all.push_back(std::move(settings));
  }
  return all;
}

std::vector<std::string> configuration_warnings(
    const compare_options& options,
    const std::vector<configuration_setup>& setups,
    const machine_info& machine) {
  std::vector<std::vector<std::string>> each;
  each.reserve(setups.size());
  for (const configuration_setup& setup : setups) {
    each.push_back(sweep_warnings(options.threads, setup.placement,
                                  setup.team_limits, machine));
  }
  std::vector<std::string> warnings;
  for (std::size_t c = 0; c < setups.size(); ++c) {
    for (std::string warning : each[c]) {
      const bool everywhere =
          std::all_of(each.begin(), each.end(), [&](const auto& theirs) {
            return std::find(theirs.begin(), theirs.end(), warning) !=
                   theirs.end();
          });
      if (!everywhere) {
        warning.insert(0, fmt::format("in configuration '{}': ",
                                      printable(setups[c].config.label)));
      }
      if (std::find(warnings.begin(), warnings.end(), warning) ==
          warnings.end()) {
        warnings.push_back(std::move(warning));
      }
    }
  }
  return warnings;
}

sweep_context describe_sweep(const compare_options& options,
                             const machine_info& machine) {
  sweep_context context;
  context.configurations = set_up_configurations(options, machine);
  context.placement = context.configurations.front().placement;
  context.team_limits = context.configurations.front().team_limits;
  context.machine = machine;
  context.seed = options.seed.value_or(std::random_device{}());
  context.warmup = options.warmup;
  context.runs = options.runs;
  context.threads = options.threads;
  context.programs = options.programs;
  context.env = options.env;
  context.timeout_seconds = options.timeout_seconds;
  context.precision = options.precision;
  context.max_runs = options.max_runs;
  context.max_cell_seconds = options.max_cell_seconds;
  context.budget_seconds = options.budget_seconds;
  context.until_decided = options.until_decided;
  context.threshold = options.threshold;
  context.warnings =
      configuration_warnings(options, context.configurations, machine);
  return context;
}

}  // namespace pi_compare
