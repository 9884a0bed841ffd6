// pi_compare: runs the four programs side by side over a range of team sizes,
// checks every report against what the programs must show, and prints what
// each way of summing costs; `pi_compare report` shows saved sweeps
// together, and `pi_compare slurm` runs one sweep on every node of a
// cluster. This file is the three pipelines, each step one call into a
// layer.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <optional>

#include "analysing/baseline_comparison.hpp"
#include "analysing/slurm_merge.hpp"
#include "analysing/summary.hpp"
#include "analysing/sweep_analysis.hpp"
#include "base/child_process.hpp"
#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "base/seconds_since.hpp"
#include "base/stop_signals.hpp"
#include "options/options.hpp"
#include "reading/saved_sweep.hpp"
#include "running/configuration_setup.hpp"
#include "running/cpu_load.hpp"
#include "running/machine_info.hpp"
#include "running/plan.hpp"
#include "running/slurm_array.hpp"
#include "running/slurm_client.hpp"
#include "running/slurm_job.hpp"
#include "running/sweep_runner.hpp"
#include "writing/messages.hpp"
#include "writing/outputs.hpp"
#include "writing/terminal_colour.hpp"

using namespace pi_compare;

namespace {

// What the pipeline has reached, kept outside it so that an unexpected
// failure can still export the runs collected.
struct pipeline_state {
  std::optional<output_request> outputs;  // once every path passed its check
  sweep_results results;
};

// Says a usage problem, if there is one: whether there was.
bool refused(const std::string& problem) {
  if (problem.empty()) return false;
  say(problem);
  return true;
}

// The table, the violations and the exports, then the exit status.
int write_outputs(const output_request& request, const sweep_results& results) {
  const bool table_written = print_table(request, results);
  report_violations(results.violations, results.outcome.runs);
  const output_status written = write_exports(request, results);
  print_written(request, written);
  const final_verdict verdict =
      final_status(results, table_written && written.stdout_written &&
                                written.exports_written);
  say_each(verdict.messages);
  return verdict.status;
}

// The saved sweeps' warnings and notes, as each sweep said them when it
// ran, on standard error before a report.
void say_warnings(const output_request& request, const sweep_results& results) {
  if (request.quiet) return;
  warn_each(results.context.warnings,
            colour_wanted(request.color, STDERR_FILENO));
}

// `pi_compare report`: saved sweeps shown together; nothing runs, and
// nothing is written unless every file loads.
int run_report(const report_options& report, pipeline_state& state) {
  std::vector<std::string> repeated;
  const std::vector<std::string> files = each_file_once(report.files, repeated);
  say_each(repeated);
  if (report.reference && files.size() < 2) {
    return say("--reference needs a second file: it compares every later "
               "sweep with the first"),
           exit_usage;
  }
  const load_outcomes loaded = read_saved_sweeps(files);
  if (refused(loaded.problem)) return exit_usage;
  if (refused(report_size_problem(loaded.sweeps, files))) {
    return exit_usage;
  }
  output_request request = report.outputs;
  if (refused(check_outputs(request))) return exit_usage;
  state.outputs = request;

  sweep_results merged =
      merge_and_summarize(loaded.sweeps, files, report.reference,
                          report.threshold, !report.no_drift_correction);
  merged.command_line = std::move(state.results.command_line);
  state.results = std::move(merged);
  say_warnings(request, state.results);
  return write_outputs(request, state.results);
}

// `pi_compare slurm`: one sweep on every node as a Slurm job array, each
// task's saved sweep merged as `report --reference` merges them.
int run_slurm(const slurm_options& options, pipeline_state& state) {
  const volatile std::sig_atomic_t* stop = install_signal_handlers();
  if (refused(missing_slurm_clients())) return exit_usage;
  if (refused(create_out_dir(options.out_dir))) return exit_usage;
  output_request request = options.sweep.outputs;
  const compare_options local =
      with_defaults(options.sweep, read_machine_info());
  if (refused(check_inputs(local, request))) return exit_usage;
  state.outputs = request;

  // Submit, and wait for every task to end.
  const slurm_submission submission = prepare_submission(options);
  if (refused(submission.problem)) return exit_usage;
  std::string refusal;
  const std::string job = submit_array(submission, refusal, stop);
  if (job.empty()) {
    remove_control_folder(submission);
    say(refusal);
    const int signal_number = raised_signal(stop);
    return signal_number != 0 ? exit_signal_base + signal_number : exit_usage;
  }
  if (!options.sweep.outputs.quiet) say(submitted_text(submission, job));
  array_end end =
      wait_for_array(job, submission.tasks, stop, options.sweep.outputs.quiet,
                     options.max_pending);
  const int stopped = end.stop_signal;

  // Merge what the tasks saved.
  const slurm_merge merged =
      merge_tasks(ended_tasks(submission, job, std::move(end.records)),
                  options.sweep.threshold, stopped, !end.gave_up.empty());
  remove_control_folder(submission);
  int status = exit_ok;
  if (merged.any) {
    state.results = merged.results;
    say_warnings(request, state.results);
    status = write_outputs(request, state.results);
  }
  say_each(merged.problems);
  return slurm_status(merged, stopped, status);
}

int run_sweep_pipeline(const compare_options& given, pipeline_state& state) {
  const volatile std::sig_atomic_t* stop = install_signal_handlers();

  // Options: nothing runs unless every input is usable.
  const machine_info machine = read_machine_info();
  const compare_options options = with_defaults(given, machine);
  // The plan's size first: nothing of a plan too large is built.
  if (refused(plan_size_problem(options))) return exit_usage;
  std::optional<saved_sweep> baseline;
  if (!options.baseline_path.empty()) {
    load_outcome loaded = read_saved_sweep(options.baseline_path, stop);
    if (loaded.stop_signal != 0) return exit_signal_base + loaded.stop_signal;
    if (!loaded.sweep) return say(loaded.problem), exit_usage;
    baseline = std::move(loaded.sweep);
  }
  output_request request = options.outputs;
  if (refused(check_inputs(options, request))) return exit_usage;
  state.outputs = request;

  // Plan.
  sweep_results& results = state.results;
  results.label = options.label.value_or(host_name());
  results.context = describe_sweep(options, machine);
  if (refused(unbound_problem(options, results.context.configurations))) {
    return exit_usage;
  }
  const std::vector<run_settings> settings =
      settings_for(options, results.context.configurations, stop);
  if (!options.outputs.quiet) {
    warn_each(results.context.warnings,
              colour_wanted(options.outputs.color, STDERR_FILENO));
  }
  const std::vector<planned_run> plan = first_plan(results.context);

  // Sweep.
  progress_line progress(
      !options.outputs.quiet && isatty(STDERR_FILENO) == 1, plan.size(),
      results.context.precision.has_value() || results.context.until_decided);
  const cpu_load_watch others(machine.cpus.usable_cpus);
  const auto started = std::chrono::steady_clock::now();
  run_sweep(plan, settings, progress, results.outcome);
  const cell_samples baseline_cells =
      baseline ? kernel_samples(baseline->outcome.runs) : cell_samples{};
  // Each round judges the baseline's cells as the final comparison will.
  const auto baseline_shift = [&](const std::vector<run_record>& runs) {
    return baseline_shift_so_far(*baseline, options.threshold, results, runs);
  };
  run_extra_rounds(
      results.context, settings, progress, results.outcome,
      {[started] { return seconds_since(started); },
       baseline ? &baseline_cells : nullptr,
       summary_settings_for(results.context),
       baseline ? std::function<double(const std::vector<run_record>&)>(
                      baseline_shift)
                : nullptr});
  results.context.sweep_seconds = seconds_since(started);
  others.finish(results.context.machine);
  report_early_end(results.outcome);

  // Summary, and the comparison with the baseline.
  const std::vector<std::string> notes = analyse_sweep(results);
  if (!options.outputs.quiet) {
    warn_each(notes, colour_wanted(options.outputs.color, STDERR_FILENO));
  }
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
  // What a program leaves running when it exits comes back here, to be
  // ended with its run.
  adopt_orphans();
  pipeline_state state;
  state.results.command_line.emplace_back("pi_compare");
  state.results.command_line.insert(state.results.command_line.end(),
                                    argv + std::min(argc, 1), argv + argc);
  try {
    const parsed_command parsed =
        parse_command_line(argc, argv, std::cout, std::cerr);
    if (const auto* report = std::get_if<report_options>(&parsed)) {
      return run_report(*report, state);
    }
    if (const auto* slurm = std::get_if<slurm_options>(&parsed)) {
      return run_slurm(*slurm, state);
    }
    if (const auto* sweep = std::get_if<compare_options>(&parsed)) {
      return run_sweep_pipeline(*sweep, state);
    }
    return std::get<int>(parsed);
  } catch (const std::exception& error) {
    return salvage(state, error.what());
  } catch (...) {
    return salvage(state, "an exception of unknown type");
  }
}
