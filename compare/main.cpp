// pi_compare: runs the four programs side by side over a range of team sizes,
// checks every report against what the programs must show, and prints what
// each way of summing costs; `pi_compare report` shows saved sweeps
// together. This file is the two pipelines, each step one call into a layer.
#include <unistd.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>

#include "analysing/baseline_comparison.hpp"
#include "analysing/exit_status.hpp"
#include "analysing/summary.hpp"
#include "analysing/sweep_analysis.hpp"
#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "base/standard_descriptors.hpp"
#include "base/stop_signals.hpp"
#include "options/defaults.hpp"
#include "options/input_checks.hpp"
#include "reading/saved_sweep.hpp"
#include "running/budget_rounds.hpp"
#include "running/configuration_setup.hpp"
#include "running/machine_info.hpp"
#include "running/plan.hpp"
#include "running/precision_rounds.hpp"
#include "running/sweep_runner.hpp"
#include "writing/messages.hpp"
#include "writing/outputs.hpp"
#include "writing/violation_report.hpp"

using namespace pi_compare;

namespace {

// What the pipeline has reached, kept outside it so that an unexpected
// failure can still export the runs collected.
struct pipeline_state {
  std::optional<output_request> outputs;  // once every path passed its check
  sweep_results results;
};

// The table, the violations and the exports, then the exit status.
int write_outputs(const output_request& request, const sweep_results& results) {
  const bool table_written = print_table(request, results);
  report_violations(results.violations, results.outcome.runs);
  const output_status written = write_exports(request, results);
  const final_verdict verdict =
      final_status(results, table_written && written.stdout_written &&
                                written.exports_written);
  say_each(verdict.messages);
  return verdict.status;
}

// `pi_compare report`: saved sweeps shown together; nothing runs, and
// nothing is written unless every file loads.
int run_report(int argc, char** argv, pipeline_state& state) {
  auto parsed = parse_report_options(argc, argv, std::cout, std::cerr);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const report_options report = std::get<report_options>(std::move(parsed));
  const load_outcomes loaded = read_saved_sweeps(report.files);
  if (!loaded.problem.empty()) return say(loaded.problem), exit_usage;
  output_request request = requested_outputs(report.outputs);
  if (const std::string problem = check_inputs(report.outputs, {}, request);
      !problem.empty()) {
    return say(problem), exit_usage;
  }
  state.outputs = request;

  state.results = merge_and_summarize(
      loaded.sweeps, report.files, report.reference, report.outputs.threshold);
  return write_outputs(request, state.results);
}

int run_sweep_pipeline(int argc, char** argv, pipeline_state& state) {
  const volatile std::sig_atomic_t* stop = install_signal_handlers();

  // Options: nothing runs unless every input is usable.
  auto parsed = parse_options(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const machine_info machine = read_machine_info();
  const compare_options options =
      with_defaults(std::get<compare_options>(parsed), machine);
  std::optional<saved_sweep> baseline;
  if (!options.baseline_path.empty()) {
    load_outcome loaded = read_saved_sweep(options.baseline_path);
    if (!loaded.sweep) return say(loaded.problem), exit_usage;
    baseline = std::move(loaded.sweep);
  }
  output_request request = requested_outputs(options);
  if (const std::string problem = check_inputs(
          options, cross_configurations(options.builds, options.varied),
          request);
      !problem.empty()) {
    return say(problem), exit_usage;
  }
  state.outputs = request;

  // Plan.
  sweep_results& results = state.results;
  results.label = options.label.value_or(host_name());
  results.context = describe_sweep(options, machine);
  const std::vector<run_settings> settings =
      settings_for(options, results.context.configurations, stop);
  if (!options.quiet) warn_each(results.context.warnings);
  const std::vector<planned_run> plan = first_plan(results.context);

  // Sweep.
  progress_line progress(!options.quiet && isatty(STDERR_FILENO) == 1,
                         plan.size());
  const auto started = std::chrono::steady_clock::now();
  run_sweep(plan, settings, progress, results.outcome);
  if (results.context.budget_seconds) {
    const cell_samples baseline_cells =
        baseline ? samples_by_configuration(baseline->outcome.runs)
                 : cell_samples{};
    run_budget_rounds(results.context, settings, progress, results.outcome,
                      {started, baseline ? &baseline_cells : nullptr,
                       summary_settings_for(results.context).bootstrap});
  } else {
    run_precision_rounds(results.context, settings, progress, results.outcome);
  }
  results.context.sweep_seconds = seconds_since(started);
  report_early_end(results.outcome);

  // Summary, and the comparison with the baseline.
  analyse_sweep(results);
  if (baseline) {
    compare_with_baseline(*baseline, options.baseline_path, options.threshold,
                          results);
  }
  return write_outputs(request, results);
}

// Whatever failed, the runs collected so far are still exported.
int salvage(pipeline_state& state, const std::string& what) {
  say("stopped by an unexpected failure: " + printable(what));
  if (state.outputs)
    write_salvaged_exports(*state.outputs, state.results, what);
  return exit_failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ensure_standard_descriptors()) return refuse_without_descriptors();
  pipeline_state state;
  try {
    if (argc >= 2 && std::string_view(argv[1]) == "report") {
      return run_report(argc - 1, argv + 1, state);
    }
    return run_sweep_pipeline(argc, argv, state);
  } catch (const std::exception& error) {
    return salvage(state, error.what());
  } catch (...) {
    return salvage(state, "an exception of unknown type");
  }
}
