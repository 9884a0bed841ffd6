// pi_compare: runs the four programs side by side over a range of team sizes,
// checks every report against what the programs must show, and prints what
// each way of summing costs. This file is the pipeline: options, plan,
// sweep, summary, outputs.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string_view>

#include "baseline_comparison.hpp"
#include "configurations.hpp"
#include "exports.hpp"
#include "input_checks.hpp"
#include "invariants.hpp"
#include "machine_info.hpp"
#include "merged_sweeps.hpp"
#include "openmp_environment.hpp"
#include "options.hpp"
#include "outputs.hpp"
#include "precision_rounds.hpp"
#include "printable_text.hpp"
#include "program_path.hpp"
#include "progress.hpp"
#include "saved_sweep.hpp"
#include "standard_descriptors.hpp"
#include "stop_signals.hpp"
#include "summary.hpp"
#include "sweep.hpp"
#include "sweep_runner.hpp"
#include "sweep_warnings.hpp"
#include "thread_placement.hpp"
#include "violation_report.hpp"

using namespace pi_compare;

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_slower = 3;
constexpr int exit_signal_base = 128;

// What the pipeline has reached, kept outside it so that an unexpected
// failure can still export the runs collected.
struct pipeline_state {
  std::optional<output_request> outputs;  // once every path passed its check
  sweep_results results;
  std::optional<saved_sweep> baseline;  // --baseline, loaded before the sweep
};

void say(const std::string& message) {
  std::cerr << "pi_compare: " << message << '\n';
}

std::string host_name() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return "unnamed";
  return name.data();
}

// Every configuration's cells, each keyed by its own configuration's label.
cell_samples samples_by_configuration(const std::vector<run_record>& runs) {
  std::map<std::string, std::vector<run_record>> by_config;
  for (const run_record& run : runs) by_config[run.plan.config].push_back(run);
  cell_samples all;
  for (const auto& [config, theirs] : by_config) {
    cell_samples samples = kernel_samples(theirs, config);
    all.insert(samples.begin(), samples.end());
  }
  return all;
}

sweep_setup setup_of(const sweep_context& context, std::string tool,
                     std::string label) {
  // A saved sweep holds the variables in the JSON object's sorted order.
  thread_placement placement = context.placement;
  std::sort(placement.variables.begin(), placement.variables.end());
  return {context.machine, std::move(tool), describe(placement),
          std::move(label)};
}

std::vector<int> default_teams(int cores) {
  std::vector<int> teams;
  for (int team = 1; team < cores; team *= 2) teams.push_back(team);
  teams.push_back(cores);
  return teams;
}

compare_options with_defaults(compare_options options,
                              const machine_info& machine) {
  if (options.programs.empty()) options.programs = all_programs;
  if (options.threads.empty()) options.threads = default_teams(machine.cores);
  for (build_spec& build : options.builds) {
    if (build.bin_dir.empty()) build.bin_dir = own_directory();
  }
  return options;
}

output_request requested_outputs(const compare_options& options) {
  output_request request;
  request.json_path = options.json_path;
  request.csv_path = options.csv_path;
  request.markdown_path = options.markdown_path;
  request.plot_path = options.plot_path;
  request.table = !options.quiet;
  return request;
}

// Each configuration's placement and team rules, decided from its own
// effective environment: a varied OMP_PROC_BIND is the user's placement
// for that configuration.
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

// Every configuration's warnings, each said once, and named by its
// configuration when not every configuration has it.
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
  context.teams = options.threads;
  context.programs = options.programs;
  context.env = options.env;
  context.timeout_seconds = options.timeout_seconds;
  context.precision = options.precision;
  context.max_runs = options.max_runs;
  context.max_cell_seconds = options.max_cell_seconds;
  context.warnings =
      configuration_warnings(options, context.configurations, machine);
  return context;
}

std::vector<team_rules> configuration_team_rules(const sweep_context& context) {
  std::vector<team_rules> rules;
  for (const configuration_setup& setup : context.configurations) {
    rules.push_back(setup.team_limits);
  }
  return rules;
}

// Every cell of every configuration in one shuffled, interleaved order,
// warm-ups first; one configuration gets plan_runs' order for the seed.
std::vector<planned_run> first_plan(const sweep_context& context) {
  const std::vector<std::string> labels = configuration_labels(context);
  std::vector<planned_run> plan;
  for (planned_config_run& run :
       plan_configuration_runs(labels.size(), context.programs, context.teams,
                               context.warmup, context.runs, context.seed)) {
    plan.push_back({std::move(run.program), run.team, run.warmup, run.repeat,
                    run.configuration, labels.at(run.configuration)});
  }
  return plan;
}

// Under --precision, rounds of extra runs until every cell's median is as
// precise as asked or has its most runs; a stop signal ends it at once.
void run_precision_rounds(const sweep_context& context,
                          const std::vector<run_settings>& settings,
                          progress_line& progress, sweep_outcome& outcome) {
  if (!context.precision) return;
  const precision_goal goal{configuration_labels(context),
                            context.programs,
                            context.teams,
                            *context.precision,
                            context.max_runs,
                            context.max_cell_seconds};
  for (std::uint64_t round = 1; !outcome.stopped(); ++round) {
    const std::vector<planned_run> plan =
        next_precision_round(outcome.runs, goal, context.seed + round);
    if (plan.empty()) break;
    progress.plan_more(plan.size());
    run_sweep(plan, settings, progress, outcome);
  }
}

// The bootstrap's seed follows the sweep's, so that a sweep's intervals
// can be had again from its saved runs.
summary_settings summary_settings_for(const sweep_context& context) {
  summary_settings settings;
  settings.bootstrap.seed = context.seed ^ 0x9e3779b97f4a7c15U;
  settings.precision = context.precision;
  return settings;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

void report_early_end(const sweep_outcome& outcome) {
  if (outcome.interrupted()) {
    say(
        fmt::format("interrupted by {} after {} of {} runs; writing what was "
                    "collected",
                    signal_name(outcome.interruption_signal),
                    outcome.runs.size(), outcome.planned_runs));
  }
  if (!outcome.error.empty()) {
    say(fmt::format("the sweep stopped after {} of {} runs: {}",
                    outcome.runs.size(), outcome.planned_runs,
                    printable(outcome.error)));
  }
}

int final_status(const sweep_results& results, bool table_written,
                 const output_status& written) {
  const std::vector<violation>& violations = results.violations;
  if (!violations.empty()) {
    say(fmt::format("{} violation{} in {} runs", violations.size(),
                    violations.size() == 1 ? "" : "s",
                    results.outcome.runs.size()));
  }
  if (results.outcome.interrupted()) {
    return exit_signal_base + results.outcome.interruption_signal;
  }
  const bool all_written =
      table_written && written.stdout_written && written.exports_written;
  if (!all_written || !results.outcome.error.empty() || !violations.empty()) {
    return exit_failed;
  }
  bool slower = false;
  for (const baseline_report& report : results.baselines) {
    if (!report.comparison.any_slower()) continue;
    say(fmt::format("'{}' is slower than the baseline {}",
                    printable(report.current_label), printable(report.file)));
    slower = true;
  }
  if (slower) return exit_slower;
  return exit_ok;
}

baseline_report compare_sweeps(const saved_sweep& old,
                               const std::string& old_file,
                               const std::string& old_name,
                               const saved_sweep& now,
                               const std::string& now_name, double threshold,
                               const bootstrap_settings& bootstrap) {
  comparison_settings compared;
  compared.threshold = threshold;
  compared.bootstrap = bootstrap;
  return {old_file,
          old_name,
          now_name,
          threshold,
          setup_differences(setup_of(old.context, old.tool_version, old_name),
                            setup_of(now.context, now.tool_version, now_name)),
          compare_to_baseline(samples_by_configuration(old.outcome.runs),
                              samples_by_configuration(now.outcome.runs),
                              compared)};
}

// `pi_compare report`: saved sweeps shown together; nothing runs, and
// nothing is written unless every file loads.
int run_report(int argc, char** argv, pipeline_state& state) {
  auto parsed = parse_report_options(argc, argv, std::cout, std::cerr);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const report_options report = std::get<report_options>(std::move(parsed));
  std::vector<saved_sweep> sweeps;
  for (const std::string& file : report.files) {
    load_outcome loaded = read_saved_sweep(file);
    if (!loaded.sweep) {
      say(loaded.problem);
      return exit_usage;
    }
    sweeps.push_back(std::move(*loaded.sweep));
  }
  output_request request = requested_outputs(report.outputs);
  if (const std::string problem = check_inputs(report.outputs, {}, request);
      !problem.empty()) {
    say(problem);
    return exit_usage;
  }
  state.outputs = request;

  const std::vector<std::string> names = sweep_names(sweeps, report.files);
  sweep_results& results = state.results;
  results = merge_saved_sweeps(sweeps, names);
  results.merged = true;
  const summary_settings settings = summary_settings_for(results.context);
  results.cells = summarize_cells(
      results.outcome.runs, configuration_labels(results.context),
      results.context.programs, results.context.teams, settings);
  if (report.reference) {
    for (std::size_t s = 1; s < sweeps.size(); ++s) {
      results.baselines.push_back(compare_sweeps(
          sweeps.front(), report.files.front(), names.front(), sweeps[s],
          names[s], report.outputs.threshold, settings.bootstrap));
    }
  }
  const bool table_written = print_table(request, results);
  report_violations(results.violations, results.outcome.runs);
  const output_status written = write_exports(request, results);
  return final_status(results, table_written, written);
}

int run_pipeline(int argc, char** argv, pipeline_state& state) {
  if (argc >= 2 && std::string_view(argv[1]) == "report") {
    return run_report(argc - 1, argv + 1, state);
  }
  const volatile std::sig_atomic_t* stop = install_signal_handlers();

  // Options: nothing runs unless every input is usable.
  auto parsed = parse_options(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const machine_info machine = read_machine_info();
  const compare_options options =
      with_defaults(std::get<compare_options>(parsed), machine);
  if (!options.baseline_path.empty()) {
    load_outcome loaded = read_saved_sweep(options.baseline_path);
    if (!loaded.sweep) {
      say(loaded.problem);
      return exit_usage;
    }
    state.baseline = std::move(loaded.sweep);
  }
  output_request request = requested_outputs(options);
  if (const std::string problem = check_inputs(
          options, cross_configurations(options.builds, options.varied),
          request);
      !problem.empty()) {
    say(problem);
    return exit_usage;
  }
  state.outputs = request;

  // Plan.
  sweep_results& results = state.results;
  results.label = options.label.value_or(host_name());
  results.context = describe_sweep(options, machine);
  const std::vector<run_settings> settings =
      settings_for(options, results.context.configurations, stop);
  if (!options.quiet) {
    for (const std::string& warning : results.context.warnings) {
      say("warning: " + warning);
    }
  }
  const std::vector<planned_run> plan = first_plan(results.context);

  // Sweep.
  progress_line progress(!options.quiet && isatty(STDERR_FILENO) == 1,
                         plan.size());
  const auto sweep_started = std::chrono::steady_clock::now();
  run_sweep(plan, settings, progress, results.outcome);
  run_precision_rounds(results.context, settings, progress, results.outcome);
  results.context.sweep_seconds = seconds_since(sweep_started);
  report_early_end(results.outcome);

  // Summary.
  results.violations = check_invariants(
      results.outcome.runs, configuration_team_rules(results.context));
  results.cells = summarize_cells(
      results.outcome.runs, configuration_labels(results.context),
      options.programs, options.threads, summary_settings_for(results.context));
  if (state.baseline) {
    saved_sweep now;
    now.context = results.context;
    now.outcome.runs = results.outcome.runs;
    now.tool_version = tool_version();
    results.baselines.push_back(compare_sweeps(
        *state.baseline, options.baseline_path, state.baseline->label, now,
        results.label, options.threshold,
        summary_settings_for(results.context).bootstrap));
  }

  // Outputs.
  const bool table_written = print_table(request, results);
  report_violations(results.violations, results.outcome.runs);
  const output_status written = write_exports(request, results);
  return final_status(results, table_written, written);
}

// Whatever failed, the runs collected so far are still exported.
int salvage(pipeline_state& state, const std::string& what) {
  say("stopped by an unexpected failure: " + printable(what));
  if (!state.outputs) return exit_failed;
  try {
    sweep_outcome& outcome = state.results.outcome;
    if (outcome.error.empty()) outcome.error = "unexpected failure: " + what;
    write_exports(*state.outputs, state.results);
  } catch (const std::exception& again) {
    say("the exports could not be written either: " + printable(again.what()));
  } catch (...) {
    say("the exports could not be written either");
  }
  return exit_failed;
}

// No stream can be trusted yet: the message goes wherever it can.
int refuse_without_descriptors() {
  constexpr std::string_view message =
      "pi_compare: a standard descriptor is closed and /dev/null cannot be "
      "opened in its place\n";
  if (write(STDERR_FILENO, message.data(), message.size()) < 0) {
    [[maybe_unused]] const ssize_t ignored =
        write(STDOUT_FILENO, message.data(), message.size());
  }
  return exit_failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ensure_standard_descriptors()) return refuse_without_descriptors();
  pipeline_state state;
  try {
    return run_pipeline(argc, argv, state);
  } catch (const std::exception& error) {
    return salvage(state, error.what());
  } catch (...) {
    return salvage(state, "an exception of unknown type");
  }
}
