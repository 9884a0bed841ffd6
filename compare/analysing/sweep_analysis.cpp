// Analysing a sweep or saved sweeps, step by step.
#include "analysing/sweep_analysis.hpp"

#include "analysing/baseline_comparison.hpp"
#include "analysing/invariants.hpp"
#include "analysing/merged_sweeps.hpp"
#include "analysing/scaling_models.hpp"
#include "analysing/summary.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"

namespace pi_compare {
namespace {

std::vector<team_rules> configuration_team_rules(const sweep_context& context) {
  std::vector<team_rules> rules;
  for (const configuration_setup& setup : context.configurations) {
    rules.push_back(setup.team_limits);
  }
  return rules;
}

// A build whose runtime could not be read from its files was tried with
// the counter; one that wrote no count loaded no tool.
std::vector<std::string> uncounted_notes(const sweep_results& results) {
  std::vector<std::string> notes;
  const std::vector<std::string> labels = configuration_labels(results.context);
  std::vector<bool> said(labels.size(), false);
  for (const run_record& run : results.outcome.runs) {
    const std::size_t c = run.plan.config_index;
    if (!run.plan.count_critical || run.critical_entries ||
        c >= labels.size() || said[c]) {
      continue;
    }
    said[c] = true;
    notes.push_back((labels.size() > 1
                         ? "in configuration '" + printable(labels[c]) + "': "
                         : std::string()) +
                    "the OpenMP runtime loaded no critical-entry counter (" +
                    printable(run.plan.program) +
                    " wrote no count): critical entries are not counted");
  }
  return notes;
}

}  // namespace

std::vector<std::string> analyse_sweep(sweep_results& results) {
  const sweep_context& context = results.context;
  results.violations =
      check_invariants(results.outcome.runs, configuration_team_rules(context));
  const std::vector<std::string> configs = configuration_labels(context);
  const summary_settings settings = summary_settings_for(context);
  results.cells = summarize_cells(
      results.outcome.runs, configs,
      planned_cells(configs, context.programs, context.threads), settings);
  results.models =
      fit_scaling_models(results.cells, configs, settings.bootstrap);
  std::vector<std::string> notes = uncounted_notes(results);
  results.context.warnings.insert(results.context.warnings.end(), notes.begin(),
                                  notes.end());
  return notes;
}

void compare_with_baseline(const saved_sweep& baseline, const std::string& file,
                           double threshold, sweep_results& results) {
  saved_sweep now;
  now.context = results.context;
  now.outcome.runs = results.outcome.runs;
  now.tool_version = tool_version();
  results.baselines.push_back(compare_sweeps(
      baseline, file, baseline.label, now, results.label, threshold,
      summary_settings_for(results.context).bootstrap));
}

sweep_results merge_and_summarize(const std::vector<saved_sweep>& sweeps,
                                  const std::vector<std::string>& files,
                                  bool reference, double threshold) {
  const std::vector<std::string> names = sweep_names(sweeps, files);
  sweep_results results = merge_saved_sweeps(sweeps, names);
  results.merged = true;
  for (std::size_t s = 0; s < sweeps.size(); ++s) {
    results.sources.push_back(names[s] + " (seed " +
                              std::to_string(sweeps[s].context.seed) + ")");
  }
  results.context.threshold = threshold;
  summary_settings settings = summary_settings_for(results.context);
  if (reference) {
    settings.compared_configurations = merged_configurations(sweeps.front());
  }
  results.cells = summarize_cells(
      results.outcome.runs, configuration_labels(results.context),
      cells_with_runs(results.outcome.runs, results.context.programs,
                      results.context.threads),
      settings);
  results.models = fit_scaling_models(
      results.cells, configuration_labels(results.context), settings.bootstrap);
  if (reference) {
    for (std::size_t s = 1; s < sweeps.size(); ++s) {
      results.baselines.push_back(
          compare_sweeps(sweeps.front(), files.front(), names.front(),
                         sweeps[s], names[s], threshold, settings.bootstrap));
    }
    // One exit status for all of them, so one family.
    std::vector<baseline_comparison*> family;
    for (baseline_report& report : results.baselines) {
      family.push_back(&report.comparison);
    }
    name_slower_cells(family);
  }
  return results;
}

}  // namespace pi_compare
