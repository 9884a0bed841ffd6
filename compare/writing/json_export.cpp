// A sweep's results as the JSON export holds them.
#include "writing/json_export.hpp"

#include <utility>

#include "base/printable_text.hpp"
#include "base/tool_version.hpp"
#include "model/schema.hpp"
#include "writing/baseline_text.hpp"

namespace pi_compare {
namespace {

nlohmann::json optional_json(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json interval_json(const std::optional<interval>& bounds) {
  return bounds ? nlohmann::json::array({bounds->low, bounds->high})
                : nlohmann::json(nullptr);
}

nlohmann::json stats_json(const order_statistics& stats) {
  return {{"count", stats.count},   {"min", stats.min}, {"q1", stats.q1},
          {"median", stats.median}, {"q3", stats.q3},   {"max", stats.max},
          {"iqr", stats.iqr()}};
}

nlohmann::json run_json(const run_record& run) {
  nlohmann::json entry = {
      {"order", run.order},
      {"config", run.plan.config},
      {"program", run.plan.program},
      {"team", run.plan.team},
      {"warmup", run.plan.warmup},
      {"repeat", run.plan.repeat},
      {"exit_status", run.child.exit_status
                          ? nlohmann::json(*run.child.exit_status)
                          : nlohmann::json(nullptr)},
      {"signal", run.child.signal},
      {"timed_out", run.child.timed_out},
      {"process_seconds", run.child.wall_seconds},
      {"user_seconds", run.child.user_seconds},
      {"system_seconds", run.child.system_seconds},
      {"max_rss_kib", run.child.max_rss_kib},
      {"stdout", run.child.out},
      {"stderr", run.child.err},
      {"stdout_dropped_bytes", run.child.out_dropped},
      {"stderr_dropped_bytes", run.child.err_dropped},
      {"start_error", run.child.start_error},
      {"report", nullptr},
      {"parse_problem", run.parse_problem},
      {"valid", is_valid_run(run)},
  };
  if (run.report) {
    const parsed_report& report = *run.report;
    nlohmann::json greetings = nlohmann::json::array();
    for (const greeting_line& line : report.greetings) {
      greetings.push_back({{"thread", line.thread}, {"team", line.team}});
    }
    entry["report"] = {
        {"variant",
         report.variant == frame_variant::plain ? "plain" : "openmp"},
        {"greetings", greetings},
        {"result_text", report.result_text},
        {"result", report.result},
        {"cpu_seconds", report.cpu_seconds},
        {"wtime_seconds", optional_json(report.wtime_seconds)},
        {"timeofday_seconds", report.timeofday_seconds},
    };
  }
  return entry;
}

nlohmann::json placement_json(const thread_placement& placement) {
  nlohmann::json variables = nlohmann::json::object();
  for (const auto& [name, value] : placement.variables) {
    variables[name] = value;
  }
  return {{"chosen_by", placement_source_name(placement.chosen_by)},
          {"variables", variables}};
}

nlohmann::json cell_json(const cell_summary& cell) {
  const nlohmann::json reached =
      cell.median_ci95 ? nlohmann::json(relative_half_width(*cell.median_ci95,
                                                            cell.kernel.median))
                       : nlohmann::json(nullptr);
  const char* verdict = ratio_verdict(cell.ratio_ci95);
  return {
      {"config", cell.config},
      {"program", cell.program},
      {"team", cell.team},
      {"left_out", cell.left_out},
      {"kernel_seconds", stats_json(cell.kernel)},
      {"median_ci95", interval_json(cell.median_ci95)},
      {"relative_half_width", reached},
      {"precision_reached", cell.precision_reached
                                ? nlohmann::json(*cell.precision_reached)
                                : nlohmann::json(nullptr)},
      {"process_seconds", stats_json(cell.process)},
      {"cpu_per_wall", cell.cpu_per_wall},
      {"clock_per_wall", cell.clock_per_wall},
      {"teams_ran", cell.teams_ran},
      {"ns_per_term", cell.ns_per_term()},
      {"results", cell.results},
      {"max_abs_error", cell.max_error},
      {"speedup", optional_json(cell.speedup)},
      {"speedup_ci95", interval_json(cell.speedup_ci95)},
      {"efficiency", optional_json(cell.efficiency)},
      {"efficiency_ci95", interval_json(cell.efficiency_ci95)},
      {"lock_cost_ns", optional_json(cell.lock_cost_ns)},
      {"ns_per_lock_ci95", interval_json(cell.lock_cost_ci95)},
      {"ratio", optional_json(cell.ratio)},
      {"ratio_ci95", interval_json(cell.ratio_ci95)},
      {"ratio_verdict",
       *verdict != '\0' ? nlohmann::json(verdict) : nlohmann::json(nullptr)},
  };
}

nlohmann::json configuration_json(const configuration_setup& setup) {
  nlohmann::json env = nlohmann::json::object();
  for (const auto& [name, value] : setup.config.env) env[name] = value;
  return {{"label", setup.config.label},
          {"bin_dir", setup.config.bin_dir},
          {"env", env},
          {"placement", placement_json(setup.placement)}};
}

}  // namespace

nlohmann::json sweep_json(const sweep_results& results) {
  const sweep_context& context = results.context;
  const sweep_outcome& outcome = results.outcome;
  const machine_info& machine = context.machine;
  nlohmann::json env = nlohmann::json::object();
  for (const auto& [name, value] : context.env) env[name] = value;

  nlohmann::json document = {
      {"schema_version", json_schema_version},
      {"label", results.label},
      {"tool_version", tool_version()},
      {"interrupted", outcome.interrupted()},
      {"interruption_signal", outcome.interrupted()
                                  ? nlohmann::json(outcome.interruption_signal)
                                  : nlohmann::json(nullptr)},
      {"error", outcome.error.empty() ? nlohmann::json(nullptr)
                                      : nlohmann::json(outcome.error)},
      {"machine",
       {{"cpu_model", machine.cpu_model},
        {"cores", machine.cores},
        {"load_average", machine.load_average},
        {"openmp_environment", machine.openmp_environment},
        {"compiler", machine.compiler},
        {"build_type", machine.build_type},
        {"build_flags", machine.build_flags},
        {"date_utc", machine.date_utc}}},
      {"sweep",
       {{"seed", context.seed},
        {"warmup", context.warmup},
        {"runs", context.runs},
        {"teams", context.threads},
        {"programs", context.programs},
        {"env", env},
        {"timeout_seconds", context.timeout_seconds},
        {"planned_runs", outcome.planned_runs},
        {"placement", placement_json(context.placement)},
        {"configurations", nlohmann::json::array()},
        {"precision_percent", context.precision
                                  ? nlohmann::json(*context.precision * 100)
                                  : nlohmann::json(nullptr)},
        {"max_runs", context.precision ? nlohmann::json(context.max_runs)
                                       : nlohmann::json(nullptr)},
        {"max_cell_seconds", context.max_cell_seconds
                                 ? nlohmann::json(*context.max_cell_seconds)
                                 : nlohmann::json(nullptr)},
        {"sweep_seconds", context.sweep_seconds}}},
      {"warnings", context.warnings},
      {"runs", nlohmann::json::array()},
      {"summary", nlohmann::json::array()},
      {"violations", nlohmann::json::array()},
  };
  for (const configuration_setup& setup : context.configurations) {
    document["sweep"]["configurations"].push_back(configuration_json(setup));
  }
  const nlohmann::json placement = placement_json(context.placement);
  for (const run_record& run : outcome.runs) {
    nlohmann::json entry = run_json(run);
    const std::size_t c = run.plan.configuration;
    entry["placement"] =
        c < context.configurations.size()
            ? placement_json(context.configurations[c].placement)
            : placement;
    document["runs"].push_back(std::move(entry));
  }
  for (const cell_summary& cell : results.cells) {
    document["summary"].push_back(cell_json(cell));
  }
  for (const violation& found : results.violations) {
    document["violations"].push_back({{"invariant", found.invariant},
                                      {"run", outcome.runs.at(found.run).order},
                                      {"detail", found.detail}});
  }
  // One comparison is the "baseline" object; several, the "baselines" list.
  if (results.baselines.size() == 1) {
    document["baseline"] = baseline_json(results.baselines.front());
  } else if (!results.baselines.empty()) {
    document["baselines"] = nlohmann::json::array();
    for (const baseline_report& report : results.baselines) {
      document["baselines"].push_back(baseline_json(report));
    }
  }
  return document;
}

std::string json_text(const sweep_results& results) {
  return sweep_json(results).dump(2, ' ', false,
                                  nlohmann::json::error_handler_t::replace) +
         "\n";
}

}  // namespace pi_compare
