// Analysing a sweep or saved sweeps, step by step, and merging saved sweeps
// into one for `pi_compare report`.
#include "analysing/sweep_analysis.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <set>

#include "analysing/baseline_comparison.hpp"
#include "analysing/busy_machine.hpp"
#include "analysing/invariants.hpp"
#include "analysing/scaling_models.hpp"
#include "analysing/summary.hpp"
#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"
#include "model/cell.hpp"
#include "model/configuration.hpp"
#include "reading/affinity_lines.hpp"

namespace pi_compare {
namespace {

// A build whose runtime could not be read from its files was tried with
// the counter; one that wrote no count loaded no tool, which becomes its
// configuration's reason for going uncounted.
std::vector<std::string> uncounted_notes(sweep_results& results) {
  std::vector<std::string> notes;
  const std::vector<std::string> labels = configuration_labels(results.context);
  std::vector<bool> said(labels.size(), false);
  for (const run_record& run : results.outcome.runs) {
    const std::size_t c = run.plan.config_index;
    if (!run.plan.count_critical || run.critical_entries ||
        c >= labels.size() || c >= results.context.configurations.size() ||
        said[c]) {
      continue;
    }
    said[c] = true;
    results.context.configurations[c].uncounted_reason =
        "the OpenMP runtime loaded no critical-entry counter";
    notes.push_back((labels.size() > 1
                         ? "in configuration '" + printable(labels[c]) + "': "
                         : std::string()) +
                    "the OpenMP runtime loaded no critical-entry counter (" +
                    printable(run.plan.program) +
                    " wrote no count): critical entries are not counted");
  }
  return notes;
}

// A configuration placed by pi_compare whose runtime said it could not
// read the cores ran unbound: its placement says why, once.
std::vector<std::string> unplaced_notes(sweep_results& results) {
  std::vector<std::string> notes;
  const std::vector<std::string> labels = configuration_labels(results.context);
  for (const run_record& run : results.outcome.runs) {
    const std::size_t c = run.plan.config_index;
    if (c >= labels.size() || c >= results.context.configurations.size()) {
      continue;
    }
    thread_placement& placement = results.context.configurations[c].placement;
    if (placement.chosen_by != placement_choice::tool ||
        !placement.not_applied.empty() ||
        !runtime_cannot_place(run.child.err)) {
      continue;
    }
    placement.not_applied = runtime_cannot_place_reason();
    notes.push_back((labels.size() > 1
                         ? "in configuration '" + printable(labels[c]) + "': "
                         : std::string()) +
                    describe(placement, false) +
                    "; the runs went on unbound, and none failed for it");
  }
  return notes;
}

// The cells of keys, in that order, summarised, and their laws fitted.
void summarize_and_fit(sweep_results& results,
                       const std::vector<cell_key>& keys,
                       const summary_settings& settings) {
  const std::vector<std::string> configs =
      configuration_labels(results.context);
  results.cells =
      summarize_cells(results.outcome.runs, configs, keys, settings);
  results.models =
      fit_scaling_models(results.cells, configs, settings.bootstrap);
}

// The rules the runtime applied to a configuration, from what the sweep
// stored of its environment: the machine's, --env, and the varied values.
team_rules stored_team_rules(const sweep_context& context,
                             const configuration_setup& setup) {
  std::vector<std::pair<std::string, std::string>> env = context.env;
  env.insert(env.end(), setup.config.env.begin(), setup.config.env.end());
  return read_team_rules(
      effective_environment(context.machine.openmp_environment, env));
}

// A sweep saved without its configurations list has one per label its runs
// name.
std::vector<configuration_setup> setups_of(const saved_sweep& sweep) {
  std::vector<configuration_setup> setups = sweep.context.configurations;
  for (const run_record& run : sweep.outcome.runs) {
    while (setups.size() <= run.plan.config_index) {
      configuration_setup setup;
      setup.placement = sweep.context.placement();
      setups.push_back(setup);
    }
    setups[run.plan.config_index].config.label = run.plan.config;
  }
  if (setups.empty()) setups.emplace_back();
  return setups;
}

// The cells compared with the reference configuration, when their
// comparison decides the exit status too.
std::vector<cell_comparison*> gated_configuration_cells(
    sweep_results& results) {
  std::vector<cell_comparison*> cells;
  if (!results.context.fail_on_slower) return cells;
  for (cell_summary& cell : results.cells) {
    if (cell.against_reference) cells.push_back(&*cell.against_reference);
  }
  return cells;
}

// One family for every comparison the exit status is decided on, so that
// adding the baseline's cells to the configurations' keeps the error rate.
void decide_exit_family(sweep_results& results) {
  std::vector<baseline_comparison*> family;
  for (baseline_report& report : results.baselines) {
    family.push_back(&report.comparison);
  }
  name_slower_cells(family, gated_configuration_cells(results));
}

}  // namespace

std::string report_size_problem(const std::vector<saved_sweep>& sweeps,
                                const std::vector<std::string>& files) {
  std::size_t cells = 0;
  for (const saved_sweep& sweep : sweeps) {
    cells += group_by_cell(sweep.outcome.runs).size();
  }
  if (cells <= most_report_cells) return {};
  std::string named;
  for (const std::string& file : files) {
    named += (named.empty() ? "" : ", ") + printable(file);
  }
  return fmt::format(
      "report {}: the runs fill {}, more than one report shows ({} at "
      "most); show fewer sweeps at a time",
      named, count_phrase(cells, "cell"), most_report_cells);
}

std::vector<std::string> sweep_names(const std::vector<saved_sweep>& sweeps,
                                     const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (std::size_t s = 0; s < sweeps.size(); ++s) {
    const std::string base =
        sweeps[s].label.empty() ? files.at(s) : sweeps[s].label;
    std::string name = base;
    for (int copy = 2;
         std::find(names.begin(), names.end(), name) != names.end(); ++copy) {
      name = base + " (" + std::to_string(copy) + ")";
    }
    names.push_back(name);
  }
  return names;
}

namespace {

// The sweeps' checks as one: the runs summed, and a check that applied to
// no run of any sweep with each sweep's reason, named by its sweep when
// they differ.
std::vector<check_tally> merged_tallies(
    const std::vector<std::vector<check_tally>>& each_sweep,
    const std::vector<std::string>& names) {
  std::vector<check_tally> merged = each_sweep.front();
  for (std::size_t k = 0; k < merged.size(); ++k) {
    std::set<std::string> reasons;
    for (std::size_t s = 1; s < each_sweep.size(); ++s) {
      merged[k].applied += each_sweep[s][k].applied;
      merged[k].failed += each_sweep[s][k].failed;
    }
    for (const std::vector<check_tally>& checks : each_sweep) {
      reasons.insert(checks[k].unchecked_reason);
    }
    if (merged[k].made()) {
      merged[k].unchecked_reason.clear();
    } else if (reasons.size() > 1) {
      std::vector<std::string> named;
      for (std::size_t s = 0; s < each_sweep.size(); ++s) {
        named.push_back("in sweep '" + printable(names[s]) +
                        "': " + each_sweep[s][k].unchecked_reason);
      }
      merged[k].unchecked_reason = fmt::format("{}", fmt::join(named, "; "));
    }
  }
  return merged;
}

}  // namespace

sweep_results merge_saved_sweeps(const std::vector<saved_sweep>& sweeps,
                                 const std::vector<std::string>& names) {
  sweep_results merged;
  merged.context = sweeps.front().context;
  merged.context.configurations.clear();
  std::set<std::string> programs;
  std::set<int> teams;
  std::vector<std::vector<check_tally>> each_sweep;
  for (std::size_t s = 0; s < sweeps.size(); ++s) {
    const saved_sweep& sweep = sweeps[s];
    const std::vector<configuration_setup> setups = setups_of(sweep);
    std::vector<team_rules> rules;
    const std::size_t first_config = merged.context.configurations.size();
    for (configuration_setup setup : setups) {
      rules.push_back(stored_team_rules(sweep.context, setup));
      setup.config.label = merged_label(names[s], setup.config.label);
      setup.team_limits = rules.back();
      merged.context.configurations.push_back(std::move(setup));
    }
    const std::vector<configuration_setup> own(
        merged.context.configurations.begin() +
            static_cast<std::ptrdiff_t>(first_config),
        merged.context.configurations.end());
    invariant_findings findings = check_invariants(sweep.outcome.runs, own);
    for (violation found : findings.violations) {
      found.run += merged.outcome.runs.size();
      found.detail = "in sweep '" + names[s] + "': " + found.detail;
      merged.violations.push_back(std::move(found));
    }
    each_sweep.push_back(std::move(findings.checks));
    for (run_record run : sweep.outcome.runs) {
      programs.insert(run.plan.program);
      teams.insert(run.plan.team);
      run.plan.config_index += first_config;
      run.plan.config =
          merged.context.configurations[run.plan.config_index].config.label;
      merged.outcome.runs.push_back(std::move(run));
    }
  }
  merged.checks = merged_tallies(each_sweep, names);
  // Every sweep's warnings and notes, each under its sweep's name when
  // there are several, so that none is lost with the sweep that said it.
  merged.context.warnings.clear();
  for (std::size_t s = 0; s < sweeps.size(); ++s) {
    for (const std::string& warning : sweeps[s].context.warnings) {
      merged.context.warnings.push_back(
          sweeps.size() > 1 ? names[s] + ": " + warning : warning);
    }
  }
  merged.outcome.planned_runs = merged.outcome.runs.size();
  // The programs in the usual order, as far as the sweeps ran them.
  merged.context.programs.clear();
  for (const std::string& program : sweeps.front().context.programs) {
    if (programs.erase(program) > 0) merged.context.programs.push_back(program);
  }
  merged.context.programs.insert(merged.context.programs.end(),
                                 programs.begin(), programs.end());
  merged.context.threads.assign(teams.begin(), teams.end());
  merged.label = names.front();
  return merged;
}

std::vector<std::string> analyse_sweep(sweep_results& results) {
  std::vector<std::string> notes = uncounted_notes(results);
  const std::vector<std::string> unplaced = unplaced_notes(results);
  notes.insert(notes.end(), unplaced.begin(), unplaced.end());
  const sweep_context& context = results.context;
  invariant_findings findings =
      check_invariants(results.outcome.runs, context.configurations);
  results.violations = std::move(findings.violations);
  results.checks = std::move(findings.checks);
  summarize_and_fit(results,
                    planned_cells(configuration_labels(context),
                                  context.programs, context.threads),
                    summary_settings_for(context));
  results.context.warnings.insert(results.context.warnings.end(), notes.begin(),
                                  notes.end());
  // Said first on the standard output instead, so not among the notes.
  const std::string busy = busy_machine_sentence(context);
  if (!busy.empty()) results.context.warnings.push_back(busy);
  decide_exit_family(results);
  return notes;
}

namespace {

// The sweep being run, with the runs given, as its baseline sees it.
saved_sweep as_saved(const sweep_results& results,
                     const std::vector<run_record>& runs) {
  saved_sweep now;
  now.context = results.context;
  now.outcome.runs = runs;
  now.tool_version = tool_version();
  now.label = results.label;
  return now;
}

comparison_settings baseline_settings(const sweep_context& context,
                                      double threshold) {
  comparison_settings settings{threshold,
                               summary_settings_for(context).bootstrap};
  settings.correct_drift = !context.no_drift_correction;
  return settings;
}

}  // namespace

double baseline_shift_so_far(const saved_sweep& baseline, double threshold,
                             const sweep_results& results,
                             const std::vector<run_record>& runs) {
  return judged_shift(baseline, as_saved(results, runs),
                      baseline_settings(results.context, threshold));
}

void compare_with_baseline(const saved_sweep& baseline, const std::string& file,
                           double threshold, sweep_results& results) {
  results.baselines.push_back(compare_sweeps(
      baseline, file, baseline.label, as_saved(results, results.outcome.runs),
      results.label, baseline_settings(results.context, threshold)));
  decide_exit_family(results);
}

sweep_results merge_and_summarize(const std::vector<saved_sweep>& sweeps,
                                  const std::vector<std::string>& files,
                                  bool reference, double threshold,
                                  bool correct_drift) {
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
    settings.compared_configurations = setups_of(sweeps.front()).size();
  }
  summarize_and_fit(
      results,
      cells_with_runs(results.outcome.runs, results.context.programs,
                      results.context.threads),
      settings);
  // The first sweep's configurations beside its reference, as it decided
  // them: its family may have held a baseline's cells, which are not here.
  std::map<cell_key, std::pair<double, bool>> decided;
  for (const auto& [key, decision] : sweeps.front().gate_decisions) {
    decided.emplace(cell_key{merged_label(names.front(), key.config),
                             key.program, key.team},
                    decision);
  }
  for (cell_summary& cell : results.cells) {
    const auto found = decided.find({cell.config, cell.program, cell.team});
    if (!cell.against_reference || found == decided.end()) continue;
    cell.against_reference->adjusted_p_slower = found->second.first;
    cell.against_reference->named_slower = found->second.second;
  }
  if (reference) {
    comparison_settings compared{threshold, settings.bootstrap};
    compared.correct_drift = correct_drift;
    for (std::size_t s = 1; s < sweeps.size(); ++s) {
      results.baselines.push_back(compare_sweeps(sweeps.front(), files.front(),
                                                 names.front(), sweeps[s],
                                                 names[s], compared));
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

final_verdict final_status(const sweep_results& results, bool all_written) {
  final_verdict verdict;
  const std::vector<violation>& violations = results.violations;
  if (!violations.empty()) {
    verdict.messages.push_back(
        fmt::format("{} in {}", count_phrase(violations.size(), "violation"),
                    count_phrase(results.outcome.runs.size(), "run")));
  }
  if (results.outcome.interrupted()) {
    verdict.status = exit_signal_base + results.outcome.interruption_signal;
    return verdict;
  }
  if (!all_written || !results.outcome.error.empty() || !violations.empty()) {
    verdict.status = exit_failed;
    return verdict;
  }
  // Of hundreds of merged sweeps, a few are named and the rest counted (a
  // line that counts one would name it as briefly); the spread table has
  // them all.
  const auto slower_sweeps = static_cast<std::size_t>(
      std::count_if(results.baselines.begin(), results.baselines.end(),
                    [](const baseline_report& report) {
                      return report.comparison.any_slower();
                    }));
  const std::size_t named = slower_sweeps <= 5 ? slower_sweeps : 4;
  std::size_t said = 0;
  for (const baseline_report& report : results.baselines) {
    if (!report.comparison.any_slower()) continue;
    if (said++ == named) break;
    verdict.messages.push_back(
        fmt::format("'{}' is slower than the baseline {}",
                    printable(report.current_label), printable(report.file)));
  }
  if (slower_sweeps > 0) verdict.status = exit_slower;
  if (slower_sweeps > named) {
    verdict.messages.push_back(fmt::format(
        "{} more sweeps are slower than the baseline {}", slower_sweeps - named,
        printable(results.baselines.front().file)));
  }
  std::set<std::string> slower_configurations;
  for (const cell_summary& cell : results.cells) {
    if (!cell.against_reference || !cell.against_reference->named_slower ||
        !slower_configurations.insert(cell.config).second) {
      continue;
    }
    verdict.messages.push_back(
        fmt::format("'{}' is slower than '{}'", printable(cell.config),
                    printable(results.cells.front().config)));
    verdict.status = exit_slower;
  }
  return verdict;
}

}  // namespace pi_compare
