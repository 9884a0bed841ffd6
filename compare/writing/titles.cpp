// The headings over the table, the Markdown and the plot.
#include "writing/titles.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

// Whether every configuration has the same placement.
bool one_placement(const sweep_context& context) {
  const std::string reference = describe(context.placement);
  return std::all_of(context.configurations.begin(),
                     context.configurations.end(),
                     [&](const configuration_setup& setup) {
                       return describe(setup.placement) == reference;
                     });
}

std::string runs_per_cell(const sweep_context& context) {
  if (context.budget_seconds) {
    const std::string goal =
        context.until_decided
            ? std::string("until every verdict is decided")
            : fmt::format("until each median is within ±{:g} % (95 %)",
                          *context.precision * 100);
    return fmt::format("{} or more runs per cell within a budget of {:g} s, {}",
                       context.runs, *context.budget_seconds, goal);
  }
  if (!context.precision) {
    return fmt::format("{} runs per cell", context.runs);
  }
  return fmt::format(
      "{} to {} runs per cell until each median is within ±{:g} % (95 %)",
      context.runs, context.max_runs, *context.precision * 100);
}

std::string configurations_text(const sweep_context& context) {
  if (context.configurations.size() < 2) return "";
  std::string text = ", configurations ";
  for (std::size_t c = 0; c < context.configurations.size(); ++c) {
    text += (c == 0 ? "" : ", ") +
            printable(context.configurations[c].config.label);
    if (c == 0) text += " (reference)";
  }
  return text;
}

}  // namespace

std::string sweep_title(const sweep_results& results) {
  const sweep_context& context = results.context;
  const sweep_outcome& outcome = results.outcome;
  std::string title =
      fmt::format("{} ({} cores), seed {}, {} warm-up + {}",
                  printable(context.machine.cpu_model), context.machine.cores,
                  context.seed, context.warmup, runs_per_cell(context));
  title += configurations_text(context);
  title += ", " + (one_placement(context)
                       ? printable(describe(context.placement))
                       : std::string("threads placed per configuration"));
  if (outcome.interrupted()) {
    title += fmt::format(", interrupted after {} of {} runs",
                         outcome.runs.size(), outcome.planned_runs);
  } else if (outcome.runs.size() < outcome.planned_runs) {
    title += fmt::format(", stopped after {} of {} runs", outcome.runs.size(),
                         outcome.planned_runs);
  }
  return title;
}

std::string plot_title(const sweep_results& results) {
  const sweep_context& context = results.context;
  std::string title = fmt::format(
      "{} ({} cores){}, {}", printable(context.machine.cpu_model),
      context.machine.cores, configurations_text(context),
      one_placement(context) ? printable(describe(context.placement))
                             : std::string("threads placed per configuration"));
  if (results.outcome.runs.size() < results.outcome.planned_runs) {
    title +=
        fmt::format(", stopped after {} of {} runs",
                    results.outcome.runs.size(), results.outcome.planned_runs);
  }
  return title;
}

}  // namespace pi_compare
