// Cell-by-cell verdicts against a baseline sweep, and set-up differences.
#include "analysing/baseline_comparison.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysing/machine_drift.hpp"
#include "analysing/summary.hpp"
#include "model/cell.hpp"
#include "stats/verdict.hpp"

namespace pi_compare {
namespace {

// An empty value shows as "", one that a side lacks as (unset).
std::string shown(const std::optional<std::string>& value) {
  if (!value) return "(unset)";
  return value->empty() ? "\"\"" : *value;
}

// Optionals are compared as they are, so a value unset on one side and empty on the other counts
// as a difference and reads (unset) -> "". Callers that pass a plain string never produce (unset).
void note_difference(std::vector<std::string>& lines, const std::string& field,
                     const std::optional<std::string>& old_value,
                     const std::optional<std::string>& new_value) {
  if (old_value != new_value) {
    lines.push_back(field + ": " + shown(old_value) + " -> " +
                    shown(new_value));
  }
}

// Keeps a variable that is set but empty apart from one that is missing, which note_difference
// relies on to tell the two cases apart.
std::optional<std::string> variable(
    const std::map<std::string, std::string>& env, const std::string& name) {
  const auto found = env.find(name);
  if (found == env.end()) return std::nullopt;
  return found->second;
}

void note_environment_differences(
    std::vector<std::string>& lines,
    const std::map<std::string, std::string>& old_env,
    const std::map<std::string, std::string>& new_env) {
  // The set joins the names of both sides, so a variable held by both is looked at once and the
  // lines come out in name order whichever side has it. Names with equal values on both sides are
  // then dropped by note_difference.
  std::set<std::string> names;
  for (const auto& entry : old_env) names.insert(entry.first);
  for (const auto& entry : new_env) names.insert(entry.first);
  for (const std::string& name : names) {
    note_difference(lines, name, variable(old_env, name),
                    variable(new_env, name));
  }
}

// A sweep's set-up as setup_differences compares it.
sweep_setup setup_of(const sweep_context& context, std::string tool,
                     std::string label) {
  // A saved sweep holds the variables in the JSON object's sorted order.
  thread_placement placement = context.placement();
  // Must come before describe() below: the placement is compared as the text it gives, so the same
  // variables in another order could otherwise look like a changed set-up.
  std::sort(placement.variables.begin(), placement.variables.end());
  std::vector<std::pair<std::string, std::string>> env = context.env;
  // setup_differences joins these pairs into one text in the order they stand, so B=2 A=1 against
  // A=1 B=2 would be reported as a difference without the sort.
  std::sort(env.begin(), env.end());
  return {context.machine, std::move(env),      context.warmup,
          std::move(tool), describe(placement), std::move(label)};
}

// The builds whose file is the same on both sides, by configuration label.
std::set<build_file> identical_builds(const sweep_context& old,
                                      const sweep_context& now) {
  std::set<build_file> same;
  for (const configuration_setup& before : old.configurations) {
    for (const configuration_setup& after : now.configurations) {
      // Only configurations with exactly the same label are paired. A file that is unchanged under
      // a renamed label is therefore not taken as identical.
      if (before.config.label != after.config.label) continue;
      for (const auto& [program, digest] : before.program_sha256) {
        const auto found = after.program_sha256.find(program);
        // A program that only one side has is left out. With digests {a: 1, b: 2} before and {a:
        // 1, b: 3, c: 4} after, only a is identical.
        if (found != after.program_sha256.end() && found->second == digest) {
          same.emplace(before.config.label, program);
        }
      }
    }
  }
  return same;
}

// Whether the two differ in more than what moves by itself between any
// two sweeps: the load, the label and pi_compare's version.
bool set_up_apart(const sweep_setup& old_setup, sweep_setup new_setup) {
  // new_setup is taken by value, so overwriting these three fields changes the copy alone. Every
  // other field that setup_differences looks at, the node included, still counts as set up apart.
  new_setup.machine.load_average = old_setup.machine.load_average;
  new_setup.label = old_setup.label;
  new_setup.tool_version = old_setup.tool_version;
  return !setup_differences(old_setup, new_setup).empty();
}

}  // namespace

cell_samples kernel_samples(const std::vector<run_record>& runs) {
  cell_samples samples;
  // The grouping is used for this loop only, which is why each cell's times can be moved out of it
  // instead of copied.
  for (auto& [key, cell] : group_by_cell(runs)) {
    // An invalid run still makes its cell, with no value.
    if (cell.counted > 0) samples.emplace(key, std::move(cell.kernel_times));
  }
  return samples;
}

// Reads the flags that name_slower_cells sets, so the answer holds for the family of cells of its
// latest call. final_status asks this for each report.
bool baseline_comparison::any_slower() const {
  return std::any_of(cells.begin(), cells.end(),
                     [](const auto& cell) { return cell.second.named_slower; });
}

// Works in two passes, since Holm's adjustment of one p-value depends on all the others: the first
// gathers the cells to be tested, the second decides. No pointer may be null. The cells are
// changed in place, and a later call over a larger family replaces what an earlier one decided.
void name_slower_cells(const std::vector<baseline_comparison*>& comparisons,
                       const std::vector<cell_comparison*>& also) {
  std::vector<cell_comparison*> tested;
  std::vector<double> p_values;
  const auto add = [&](cell_comparison& cell) {
    // Cleared before the test below, so that a cell left out of this family keeps no decision from
    // an earlier call.
    cell.adjusted_p_slower.reset();
    cell.named_slower = false;
    // A cell without an interval is not tested: it stays unnamed and does not enlarge the family,
    // which would make the adjustment stricter for the others.
    if (!cell.ratio_ci95) return;
    // tested and p_values grow together, so that index k means the same cell in both and in the
    // adjusted values.
    tested.push_back(&cell);
    p_values.push_back(cell.p_slower);
  };
  for (baseline_comparison* comparison : comparisons) {
    for (auto& entry : comparison->cells) add(entry.second);
  }
  for (cell_comparison* cell : also) add(*cell);
  for (baseline_comparison* comparison : comparisons) {
    // Each comparison gets the size of the whole family, the cells from also included, not the
    // number of its own cells.
    comparison->family_cells = tested.size();
  }
  // Holm multiplies the smallest of m p-values by m, the next by m - 1 and so on, never letting a
  // result fall below the one before. So 0.01, 0.03 and 0.04 become 0.03, 0.06 and 0.06, and at a
  // rate of 5 % only the first passes.
  const std::vector<double> adjusted = holm_adjusted(p_values);
  for (std::size_t k = 0; k < tested.size(); ++k) {
    cell_comparison& cell = *tested[k];
    cell.adjusted_p_slower = adjusted[k];
    // Slower as well: a cell the table does not call slower is never the
    // reason for a failing status.
    cell.named_slower = cell.verdict == change_verdict::slower &&
                        adjusted[k] <= family_error_rate;
  }
}

baseline_comparison compare_to_baseline(
    const cell_samples& baseline, const cell_samples& current,
    const comparison_settings& settings,
    const std::set<std::pair<std::string, std::string>>& identical) {
  baseline_comparison comparison;
  comparison_settings judged = settings;
  // Has to run before any cell is compared, as its scatter and shift go into the settings that
  // every compare_runs call below is given.
  comparison.drift = estimate_drift(baseline, current, identical, judged);
  if (comparison.drift) {
    // The scatter is used whenever a drift was estimated, even when the shift itself is not
    // corrected for.
    judged.log_scatter = comparison.drift->cell_scatter;
    judged.log_scatter_freedom = comparison.drift->cell_scatter_freedom;
  }
  if (comparison.drift && comparison.drift->corrected) {
    // With a corrected shift of 1.03, a cell whose ratio is 1.03 counts as unchanged rather than
    // as 3 % slower.
    judged.unchanged_ratio = comparison.drift->shift;
  }
  for (const auto& [key, old_values] : baseline) {
    const auto found = current.find(key);
    if (found == current.end()) {
      comparison.baseline_only.push_back(key);
    } else {
      comparison.cells.emplace(key,
                               compare_runs(old_values, found->second, judged));
    }
  }
  // The loop above walks the baseline's keys only, so cells that just the current sweep has need
  // this second pass.
  for (const auto& entry : current) {
    if (baseline.count(entry.first) == 0) {
      comparison.new_only.push_back(entry.first);
    }
  }
  // Comes last because it needs every cell's p-value. The family here is this comparison alone.
  name_slower_cells({&comparison});
  return comparison;
}

std::vector<std::string> setup_differences(const sweep_setup& baseline,
                                           const sweep_setup& current) {
  const machine_info& old_machine = baseline.machine;
  const machine_info& new_machine = current.machine;
  std::vector<std::string> lines;
  // Files saved before the node was have none, and are taken as one
  // machine's: only two known nodes can differ.
  if (!old_machine.host.empty() && !new_machine.host.empty()) {
    note_difference(lines, "node", old_machine.host, new_machine.host);
  }
  note_difference(lines, "CPU model", old_machine.cpu_model,
                  new_machine.cpu_model);
  note_difference(lines, "cores", std::to_string(old_machine.usable_cpu_count),
                  std::to_string(new_machine.usable_cpu_count));
  note_difference(lines, "compiler", old_machine.compiler,
                  new_machine.compiler);
  note_difference(lines, "build type", old_machine.build_type,
                  new_machine.build_type);
  note_difference(lines, "build flags", old_machine.build_flags,
                  new_machine.build_flags);
  note_environment_differences(lines, old_machine.openmp_environment,
                               new_machine.openmp_environment);
  // Other work on the machine moves every time; a tenth is what is shown.
  note_difference(lines, "load average",
                  fmt::format("{:.1f}", old_machine.load_average),
                  fmt::format("{:.1f}", new_machine.load_average));
  // Relies on the pairs being sorted already, as setup_of does. The whole list is one field, so
  // one changed variable shows both lists in full.
  const auto env_text = [](const sweep_setup& setup) {
    std::string text;
    for (const auto& [name, value] : setup.env) {
      if (!text.empty()) text += ' ';
      text.append(name).append("=").append(value);
    }
    return text;
  };
  note_difference(lines, "--env", env_text(baseline), env_text(current));
  note_difference(lines, "warm-up runs", std::to_string(baseline.warmup),
                  std::to_string(current.warmup));
  note_difference(lines, "pi_compare version", baseline.tool_version,
                  current.tool_version);
  note_difference(lines, "placement", baseline.placement, current.placement);
  note_difference(lines, "label", baseline.label, current.label);
  return lines;
}

namespace {

// How a comparison of the two is to be judged: the drift is corrected for
// only where the sweeps ran on one machine, set up alike but for the load.
struct drift_terms {
  // The caller's settings, except that correct_drift may have been switched off.
  comparison_settings judged;
  bool set_up_apart = false;
  bool other_nodes = false;
  std::set<build_file> identical;
};

drift_terms terms_of(const saved_sweep& old, const sweep_setup& old_setup,
                     const saved_sweep& now, const sweep_setup& new_setup,
                     const comparison_settings& settings) {
  drift_terms terms{settings, set_up_apart(old_setup, new_setup), false,
                    identical_builds(old.context, now.context)};
  // Files from before the node was saved are taken as one machine's.
  const std::string& old_host = old.context.machine.host;
  const std::string& new_host = now.context.machine.host;
  // Different known nodes also give a "node" line in setup_differences, so other_nodes implies
  // set_up_apart. It is kept separately so that compare_sweeps can give the more exact reason.
  terms.other_nodes =
      !old_host.empty() && !new_host.empty() && old_host != new_host;
  if (terms.set_up_apart || terms.other_nodes) {
    // Only ever switches the correction off: a caller that asked for none still gets none.
    terms.judged.correct_drift = false;
  }
  return terms;
}

}  // namespace

double judged_shift(const saved_sweep& old, const saved_sweep& now,
                    const comparison_settings& settings) {
  // The saved labels serve here where compare_sweeps takes names from its caller. That cannot
  // change the result, because set_up_apart ignores the label.
  const drift_terms terms =
      terms_of(old, setup_of(old.context, old.tool_version, old.label), now,
               setup_of(now.context, now.tool_version, now.label), settings);
  // Takes the same samples, identical builds and terms as the estimate inside compare_to_baseline.
  // They must stay the same, or runs would be planned against another ratio than the one the
  // verdicts use.
  const std::optional<machine_drift> drift = estimate_drift(
      kernel_samples(old.outcome.runs), kernel_samples(now.outcome.runs),
      terms.identical, terms.judged);
  return drift && drift->corrected ? drift->shift : 1.0;
}

baseline_report compare_sweeps(const saved_sweep& old,
                               const std::string& old_file,
                               const std::string& old_name,
                               const saved_sweep& now,
                               const std::string& now_name,
                               const comparison_settings& settings) {
  const sweep_setup old_setup =
      setup_of(old.context, old.tool_version, old_name);
  const sweep_setup new_setup =
      setup_of(now.context, now.tool_version, now_name);
  const drift_terms terms = terms_of(old, old_setup, now, new_setup, settings);
  baseline_report report{old_file,
                         old_name,
                         now_name,
                         settings.threshold,
                         setup_differences(old_setup, new_setup),
                         compare_to_baseline(kernel_samples(old.outcome.runs),
                                             kernel_samples(now.outcome.runs),
                                             terms.judged, terms.identical)};
  // Points into the report, so the changes below land in what is returned. It is null when no
  // drift could be estimated.
  machine_drift* drift =
      report.comparison.drift ? &*report.comparison.drift : nullptr;
  // An empty not_corrected is left alone, and the two flags with it.
  if (drift != nullptr && !drift->not_corrected.empty()) {
    drift->other_nodes = terms.other_nodes;
    // At most one of the two flags is set, with the node taking precedence, in step with the
    // choice of text below.
    drift->set_up_apart = terms.set_up_apart && !terms.other_nodes;
    if (terms.other_nodes) {
      drift->not_corrected = "the sweeps ran on different nodes";
    } else if (terms.set_up_apart) {
      drift->not_corrected =
          "the two were set up apart, so a setting may be what moved them";
    } else {
      // Neither cause applied, so the settings were judged as the caller gave them.
      drift->not_corrected = "--no-drift-correction";
    }
  }
  return report;
}

}  // namespace pi_compare
