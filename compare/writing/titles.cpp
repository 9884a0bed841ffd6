// The headings over the table, the Markdown and the plot.
#include "writing/titles.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "analysing/busy_machine.hpp"
#include "base/printable_text.hpp"
#include "model/run.hpp"
#include "writing/node_spread.hpp"

namespace pi_compare {
namespace {

// Whether serial_kernel_program is among the sweep's programs; placement_text hands the answer to
// describe, which words the placement with it.
bool plain_selected(const sweep_context& context) {
  return std::find(context.programs.begin(), context.programs.end(),
                   serial_kernel_program) != context.programs.end();
}

// Whether every configuration has the same placement.
bool one_placement(const sweep_context& context) {
  // Placements are compared by the text describe gives them, not by their fields, so two that read
  // alike count as one. With no configurations all_of holds, and the sweep's own placement is the
  // one told.
  const std::string reference = describe(context.placement());
  return std::all_of(context.configurations.begin(),
                     context.configurations.end(),
                     [&](const configuration_setup& setup) {
                       return describe(setup.placement) == reference;
                     });
}

std::string runs_per_cell(const sweep_context& context) {
  const std::string precision_goal =
      context.precision
          ? fmt::format("until each median is within ±{:g}% (95%)",
                        *context.precision * 100)
          : "";
  if (context.budget_seconds) {
    return fmt::format("{} or more runs per cell within a budget of {:g} s, {}",
                       context.runs, *context.budget_seconds,
                       context.until_decided ? "until every verdict is decided"
                                             : precision_goal);
  }
  if (!context.precision) {
    return count_phrase(context.runs, "run") + " per cell";
  }
  return fmt::format("{} to {} runs per cell {}", context.runs,
                     context.max_runs, precision_goal);
}

// Empty for fewer than two configurations, when there is nothing to tell apart; that early return
// also guarantees the front() below an element.
std::string configurations_text(const sweep_context& context) {
  if (context.configurations.size() < 2) return "";
  std::vector<std::string> labels;
  for (const configuration_setup& setup : context.configurations) {
    labels.push_back(printable(setup.config.label));
  }
  // The first configuration is the reference, so the order of context.configurations matters here.
  labels.front() += " (reference)";
  return fmt::format(", configurations {}", fmt::join(labels, ", "));
}

// The settings every run gets beyond the team: --env's, and those of a
// --vary axis with one value, which every configuration shares.
std::string settings_text(const sweep_context& context) {
  // A copy, so that adding the shared settings leaves the context as it was.
  std::vector<std::pair<std::string, std::string>> shared = context.env;
  if (!context.configurations.empty()) {
    // Trying the first configuration's settings is enough, since one that all share must be among
    // them. Name and value must both match: with A=1 B=2 in one and A=1 B=3 in another, only A=1
    // is added.
    for (const auto& setting : context.configurations.front().config.env) {
      const bool everywhere = std::all_of(
          context.configurations.begin(), context.configurations.end(),
          [&](const configuration_setup& setup) {
            const auto& env = setup.config.env;
            return std::find(env.begin(), env.end(), setting) != env.end();
          });
      if (everywhere) shared.push_back(setting);
    }
  }
  if (shared.empty()) return "";
  std::string text = ", with";
  for (const auto& [name, value] : shared) {
    text += " " + printable(name) + "=" + printable(value);
  }
  return text;
}

// "AMD EPYC (15 cores)": the CPUs this process may use.
std::string machine_text(const machine_info& machine) {
  return fmt::format("{} ({})", printable(machine.cpu_model),
                     count_phrase(machine.usable_cpu_count, "core"));
}

// Brings its own leading comma, as the other optional pieces do, so that callers can append it
// straight after what precedes it.
std::string placement_text(const sweep_context& context) {
  return ", " + (one_placement(context)
                     ? printable(describe(context.placement(),
                                          plain_selected(context)))
                     : std::string("threads placed per configuration"));
}

// Empty once the recorded runs reach the plan; 12 runs of 40 planned give ", stopped after 12 of
// 40 runs".
std::string stopped_text(const sweep_outcome& outcome) {
  if (outcome.runs.size() >= outcome.planned_runs) return "";
  return fmt::format(", stopped after {} of {}", outcome.runs.size(),
                     count_phrase(outcome.planned_runs, "run"));
}

}  // namespace

std::string sweep_title(const sweep_results& results) {
  const sweep_context& context = results.context;
  const sweep_outcome& outcome = results.outcome;
  std::string title = machine_text(context.machine) + ", ";
  // Many sweeps merged, each one configuration: named by their range, the
  // table and the JSON name each.
  const bool many = merges_many_sweeps(results);
  // Only a sweep without sources shows its seed; merged ones are named by their sources instead.
  if (results.sources.empty()) {
    title += fmt::format("seed {}", context.seed);
  } else if (many) {
    // The range runs from the first to the last source in their stored order, as nothing is sorted
    // here. Both exist, since the empty case was taken above.
    title += printable(fmt::format(
        "{} from {} to {}", count_phrase(results.sources.size(), "sweep"),
        results.sources.front(), results.sources.back()));
  } else {
    title += "sweeps " +
             printable(fmt::format("{}", fmt::join(results.sources, ", ")));
  }
  title += fmt::format(", {} + {}", count_phrase(context.warmup, "warm-up"),
                       runs_per_cell(context));
  if (many && !context.configurations.empty()) {
    title += ", each one configuration";
    // Only a report with --reference compares the others with the first.
    if (!results.baselines.empty()) {
      title += ", " + printable(context.configurations.front().config.label) +
               " the reference";
    }
  } else {
    title += configurations_text(context);
  }
  title += settings_text(context);
  title += placement_text(context);
  // An interrupted sweep is worded here alone; adding stopped_text as well would tell the same
  // shortfall twice.
  if (outcome.interrupted()) {
    title += fmt::format(", interrupted after {} of {}", outcome.runs.size(),
                         count_phrase(outcome.planned_runs, "run"));
  } else {
    title += stopped_text(outcome);
  }
  // Last, so that what other work did to the machine moves nothing before it.
  return title + ", " + load_readings_text(context.machine);
}

// Leaves out the seed, run counts, settings and load readings that sweep_title gives. It does not
// ask whether the sweep was interrupted: one with fewer runs than planned reads "stopped after"
// either way.
std::string plot_title(const sweep_results& results) {
  const sweep_context& context = results.context;
  return machine_text(context.machine) + configurations_text(context) +
         placement_text(context) + stopped_text(results.outcome);
}

}  // namespace pi_compare
