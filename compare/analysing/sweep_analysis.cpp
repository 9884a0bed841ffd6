// Analysing a sweep or saved sweeps, step by step.
#include "analysing/sweep_analysis.hpp"

#include "analysing/baseline_comparison.hpp"
#include "analysing/invariants.hpp"
#include "analysing/merged_sweeps.hpp"
#include "analysing/summary.hpp"
#include "base/tool_version.hpp"

namespace pi_compare {
namespace {

std::vector<team_rules> configuration_team_rules(const sweep_context& context) {
  std::vector<team_rules> rules;
  for (const configuration_setup& setup : context.configurations) {
    rules.push_back(setup.team_limits);
  }
  return rules;
}

}  // namespace

void analyse_sweep(sweep_results& results) {
  const sweep_context& context = results.context;
  results.violations =
      check_invariants(results.outcome.runs, configuration_team_rules(context));
  results.cells = summarize_cells(
      results.outcome.runs, configuration_labels(context), context.programs,
      context.threads, summary_settings_for(context));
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
  results.context.threshold = threshold;
  const summary_settings settings = summary_settings_for(results.context);
  results.cells = summarize_cells(
      results.outcome.runs, configuration_labels(results.context),
      results.context.programs, results.context.threads, settings);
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
