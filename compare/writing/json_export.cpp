// A sweep's results as the JSON export holds them.
#include "writing/json_export.hpp"

#include <cstdint>
#include <utility>

#include "base/printable_text.hpp"
#include "base/tool_version.hpp"
#include "model/schema.hpp"
#include "writing/baseline_text.hpp"
#include "writing/model_json.hpp"

namespace pi_compare {
namespace {

nlohmann::json optional_json(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json count_json(const std::optional<std::int64_t>& count) {
  return count ? nlohmann::json(*count) : nlohmann::json(nullptr);
}

nlohmann::json interval_json(const std::optional<interval>& bounds) {
  return bounds ? nlohmann::json::array({bounds->low, bounds->high})
                : nlohmann::json(nullptr);
}

nlohmann::json stats_json(const order_statistics& stats) {
  return {{key::count, stats.count}, {key::min, stats.min},
          {key::q1, stats.q1},       {key::median, stats.median},
          {key::q3, stats.q3},       {key::max, stats.max},
          {key::iqr, stats.iqr()}};
}

nlohmann::json run_json(const run_record& run) {
  nlohmann::json entry = {
      {key::order, run.order},
      {key::config, run.plan.config},
      {key::program, run.plan.program},
      {key::team, run.plan.team},
      {key::warmup, run.plan.warmup},
      {key::repeat, run.plan.repeat},
      {key::exit_status, run.child.exit_status
                             ? nlohmann::json(*run.child.exit_status)
                             : nlohmann::json(nullptr)},
      {key::signal, run.child.signal},
      {key::timed_out, run.child.timed_out},
      {key::process_seconds, run.child.wall_seconds},
      {key::user_seconds, run.child.user_seconds},
      {key::system_seconds, run.child.system_seconds},
      {key::max_rss_kib, run.child.max_rss_kib},
      {key::voluntary_switches, run.child.voluntary_switches},
      {key::involuntary_switches, run.child.involuntary_switches},
      {key::cpu_migrations, run.child.cpu_migrations
                                ? nlohmann::json(*run.child.cpu_migrations)
                                : nlohmann::json(nullptr)},
      {key::stdout, run.child.out},
      {key::stderr, run.child.err},
      {key::stdout_dropped_bytes, run.child.out_dropped},
      {key::stderr_dropped_bytes, run.child.err_dropped},
      {key::start_error, run.child.start_error},
      {key::report, nullptr},
      {key::parse_problem, run.parse_problem},
      {key::affinity, nullptr},
      {key::placement_problem, run.placement_problem},
      {key::valid, is_valid_run(run)},
      {key::critical_entries, count_json(run.critical_entries)},
  };
  if (run.affinity) {
    nlohmann::json threads = nlohmann::json::array();
    for (const thread_affinity& line : *run.affinity) {
      threads.push_back({{key::thread, line.thread},
                         {key::team, line.team},
                         {key::cpus, line.cpus}});
    }
    entry[key::affinity] = threads;
  }
  if (run.report) {
    const parsed_report& report = *run.report;
    nlohmann::json greetings = nlohmann::json::array();
    for (const greeting_line& line : report.greetings) {
      greetings.push_back({{key::thread, line.thread}, {key::team, line.team}});
    }
    entry[key::report] = {
        {key::variant,
         report.variant == frame_variant::plain ? "plain" : "openmp"},
        {key::greetings, greetings},
        {key::result_text, report.result_text},
        {key::result, report.result},
        {key::cpu_seconds, report.cpu_seconds},
        {key::wtime_seconds, optional_json(report.wtime_seconds)},
        {key::timeofday_seconds, report.timeofday_seconds},
    };
  }
  return entry;
}

nlohmann::json placement_json(const thread_placement& placement) {
  nlohmann::json variables = nlohmann::json::object();
  for (const auto& [name, value] : placement.variables) {
    variables[name] = value;
  }
  return {{key::chosen_by, placement_source_name(placement.chosen_by)},
          {key::variables, variables}};
}

nlohmann::json cell_json(const cell_summary& cell) {
  const nlohmann::json reached =
      cell.median_ci95 ? nlohmann::json(relative_half_width(*cell.median_ci95,
                                                            cell.kernel.median))
                       : nlohmann::json(nullptr);
  // Every comparison key is there, null in the reference configuration.
  const cell_comparison compared =
      cell.against_reference.value_or(cell_comparison{});
  return {
      {key::config, cell.config},
      {key::program, cell.program},
      {key::team, cell.team},
      {key::left_out, cell.left_out},
      {key::misplaced, cell.misplaced},
      {key::disturbed_runs, cell.disturbed_runs},
      {key::disturbance_explains_spread, cell.disturbance_explains_spread},
      {key::kernel_seconds, stats_json(cell.kernel)},
      {key::median_ci95, interval_json(cell.median_ci95)},
      {key::relative_half_width, reached},
      {key::precision_reached, cell.precision_reached
                                   ? nlohmann::json(*cell.precision_reached)
                                   : nlohmann::json(nullptr)},
      {key::more_runs_needed, cell.more_runs_needed
                                  ? nlohmann::json(*cell.more_runs_needed)
                                  : nlohmann::json(nullptr)},
      {key::more_seconds_needed, optional_json(cell.more_seconds_needed)},
      {key::process_seconds, stats_json(cell.process)},
      {key::cpu_per_wall, cell.cpu_per_wall},
      {key::clock_per_wall, cell.clock_per_wall},
      {key::teams_ran, cell.teams_ran},
      {key::ns_per_term, cell.ns_per_term()},
      {key::results, cell.results},
      {key::max_abs_error, cell.max_error},
      {key::speedup, optional_json(cell.speedup)},
      {key::speedup_ci95, interval_json(cell.speedup_ci95)},
      {key::efficiency, optional_json(cell.efficiency)},
      {key::efficiency_ci95, interval_json(cell.efficiency_ci95)},
      {key::critical_entries, count_json(cell.critical_entries)},
      {key::lock_cost_ns, optional_json(cell.lock_cost_ns)},
      {key::ns_per_lock_ci95, interval_json(cell.lock_cost_ci95)},
      {key::ratio, optional_json(compared.ratio)},
      {key::ratio_ci95, interval_json(compared.ratio_ci95)},
      {key::verdict, cell.against_reference
                         ? nlohmann::json(verdict_name(compared.verdict))
                         : nlohmann::json(nullptr)},
      {key::detectable_change, optional_json(compared.detectable)},
  };
}

nlohmann::json configuration_json(const configuration_setup& setup) {
  nlohmann::json env = nlohmann::json::object();
  for (const auto& [name, value] : setup.config.env) env[name] = value;
  return {{key::label, setup.config.label},
          {key::bin_dir, setup.config.bin_dir},
          {key::env, env},
          {key::placement, placement_json(setup.placement)}};
}

}  // namespace

nlohmann::json sweep_json(const sweep_results& results) {
  const sweep_context& context = results.context;
  const sweep_outcome& outcome = results.outcome;
  const machine_info& machine = context.machine;
  nlohmann::json env = nlohmann::json::object();
  for (const auto& [name, value] : context.env) env[name] = value;

  nlohmann::json document = {
      {key::schema_version, json_schema_version},
      {key::label, results.label},
      {key::tool_version, tool_version()},
      {key::command_line, results.command_line},
      {key::interrupted, outcome.interrupted()},
      {key::interruption_signal,
       outcome.interrupted() ? nlohmann::json(outcome.interruption_signal)
                             : nlohmann::json(nullptr)},
      {key::error, outcome.error.empty() ? nlohmann::json(nullptr)
                                         : nlohmann::json(outcome.error)},
      {key::machine,
       {{key::cpu_model, machine.cpu_model},
        {key::cores, machine.usable_cpu_count},
        {key::load_average, machine.load_average},
        {key::load_average_end, optional_json(machine.load_average_end)},
        {key::openmp_environment, machine.openmp_environment},
        {key::compiler, machine.compiler},
        {key::build_type, machine.build_type},
        {key::build_flags, machine.build_flags},
        {key::date_utc, machine.date_utc}}},
      {key::sweep,
       {{key::seed, context.seed},
        {key::warmup, context.warmup},
        {key::runs, context.runs},
        {key::teams, context.threads},
        {key::programs, context.programs},
        {key::env, env},
        {key::timeout_seconds, context.timeout_seconds},
        {key::planned_runs, outcome.planned_runs},
        {key::placement, placement_json(context.placement)},
        {key::configurations, nlohmann::json::array()},
        {key::precision_percent, context.precision
                                     ? nlohmann::json(*context.precision * 100)
                                     : nlohmann::json(nullptr)},
        {key::max_runs, context.precision ? nlohmann::json(context.max_runs)
                                          : nlohmann::json(nullptr)},
        {key::max_cell_seconds, context.max_cell_seconds
                                    ? nlohmann::json(*context.max_cell_seconds)
                                    : nlohmann::json(nullptr)},
        {key::budget_seconds, optional_json(context.budget_seconds)},
        {key::until_decided, context.until_decided},
        {key::threshold_percent, context.threshold * 100},
        {key::sweep_seconds, context.sweep_seconds}}},
      {key::warnings, context.warnings},
      {key::runs, nlohmann::json::array()},
      {key::summary, nlohmann::json::array()},
      {key::violations, nlohmann::json::array()},
      {key::models, models_json(results.models)},
  };
  for (const configuration_setup& setup : context.configurations) {
    document[key::sweep][key::configurations].push_back(
        configuration_json(setup));
  }
  const nlohmann::json placement = placement_json(context.placement);
  for (const run_record& run : outcome.runs) {
    nlohmann::json entry = run_json(run);
    const std::size_t c = run.plan.config_index;
    entry[key::placement] =
        c < context.configurations.size()
            ? placement_json(context.configurations[c].placement)
            : placement;
    document[key::runs].push_back(std::move(entry));
  }
  for (const cell_summary& cell : results.cells) {
    document[key::summary].push_back(cell_json(cell));
  }
  for (const violation& found : results.violations) {
    document[key::violations].push_back(
        {{key::invariant, found.invariant},
         {key::run, outcome.runs.at(found.run).order},
         {key::detail, found.detail}});
  }
  // One comparison is the "baseline" object; several, the "baselines" list.
  if (results.baselines.size() == 1) {
    document[key::baseline] = baseline_json(results.baselines.front());
  } else if (!results.baselines.empty()) {
    document[key::baselines] = nlohmann::json::array();
    for (const baseline_report& report : results.baselines) {
      document[key::baselines].push_back(baseline_json(report));
    }
  }
  return document;
}

std::string json_text(const sweep_results& results, bool compact) {
  return sweep_json(results).dump(compact ? -1 : 2, ' ', false,
                                  nlohmann::json::error_handler_t::replace) +
         "\n";
}

}  // namespace pi_compare
