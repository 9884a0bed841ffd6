/*
 * Turns a sweep's context, raw runs, cell summaries and violations into one JSON document, and the
 * runs alone into CSV text. sweep_json builds the frame with empty lists, then fills them through
 * run_json and cell_json, which lean on the small helpers above them. Both exports hand their
 * result back to the caller and write nothing themselves, and they keep no state between calls. An
 * optional figure that is missing keeps its place: null in JSON, an empty field in CSV.
 */
#include "exports.hpp"

#include <fmt/format.h>

namespace pi_compare {
namespace {

// Both branches are spelled as nlohmann::json because the conditional operator needs one common
// type.
nlohmann::json optional_json(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json stats_json(const order_statistics& stats) {
  return {{"count", stats.count},   {"min", stats.min}, {"q1", stats.q1},
          {"median", stats.median}, {"q3", stats.q3},   {"max", stats.max},
          {"iqr", stats.iqr()}};
}

nlohmann::json run_json(const run_record& run) {
  // "report" starts as null and is replaced below only when the run has a parsed report, so a
  // reader finds the key either way.
  nlohmann::json entry = {
      {"order", run.order},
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
      {"report", nullptr},
      {"parse_problem", run.parse_problem},
  };
  if (run.report) {
    const parsed_report& report = *run.report;
    // Started as an array so that a report without greetings gives [] and not null.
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

// ns_per_term is worked out from the kernel median at the time of the call, not stored in the
// cell.
nlohmann::json cell_json(const cell_summary& cell) {
  return {
      {"program", cell.program},
      {"team", cell.team},
      {"kernel_seconds", stats_json(cell.kernel)},
      {"process_seconds", stats_json(cell.process)},
      {"cpu_per_wall", cell.cpu_per_wall},
      {"ns_per_term", cell.ns_per_term()},
      {"results", cell.results},
      {"max_abs_error", cell.max_error},
      {"speedup", optional_json(cell.speedup)},
      {"efficiency", optional_json(cell.efficiency)},
      {"lock_cost_ns", optional_json(cell.lock_cost_ns)},
  };
}

// RFC 4180: quote a field that holds a separator, a quote or a line break.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    // A quote inside the field is written twice, so that a reader does not take it for the closing
    // one: a"b comes out as "a""b".
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

nlohmann::json sweep_json(const sweep_context& context,
                          const std::vector<run_record>& runs,
                          const std::vector<cell_summary>& cells,
                          const std::vector<violation>& violations) {
  const machine_info& machine = context.machine;
  nlohmann::json env = nlohmann::json::object();
  // The pairs may name a variable twice; the later value then replaces the earlier, so A=1
  // followed by A=2 is saved as 2.
  for (const auto& [name, value] : context.env) env[name] = value;

  nlohmann::json document = {
      {"schema_version", json_schema_version},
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
        {"teams", context.teams},
        {"programs", context.programs},
        {"env", env},
        {"timeout_seconds", context.timeout_seconds},
        {"sweep_seconds", context.sweep_seconds}}},
      {"warnings", context.warnings},
      {"runs", nlohmann::json::array()},
      {"summary", nlohmann::json::array()},
      {"violations", nlohmann::json::array()},
  };
  for (const run_record& run : runs) document["runs"].push_back(run_json(run));
  for (const cell_summary& cell : cells) {
    document["summary"].push_back(cell_json(cell));
  }
  for (const violation& found : violations) {
    // found.run is an index, so the violations must come from a check of this same runs list. What
    // is saved is that run's order number, which can be matched with "order" in the entries under
    // "runs".
    document["violations"].push_back({{"invariant", found.invariant},
                                      {"run", runs[found.run].order},
                                      {"detail", found.detail}});
  }
  return document;
}

std::string runs_csv(const std::vector<run_record>& runs) {
  // The header's fifteen names and the fifteen placeholders below match by position: a column
  // added to one needs its place in the other.
  std::string text =
      "order,program,team,warmup,repeat,exit_status,timed_out,result,"
      "cpu_seconds,wtime_seconds,timeofday_seconds,process_seconds,"
      "user_seconds,system_seconds,max_rss_kib\n";
  for (const run_record& run : runs) {
    // Null without a parsed report: the result and the report's three times are then empty, while
    // the process's own figures are still written.
    const parsed_report* report = run.report ? &*run.report : nullptr;
    // A run without an exit status leaves that field empty. The report's times use {}, the
    // shortest text that reads back as the same double; the process times have six decimals, so
    // 0.5 becomes 0.500000.
    text += fmt::format(
        "{},{},{},{},{},{},{},{},{},{},{},{:.6f},{:.6f},{:.6f},{}\n", run.order,
        csv_field(run.plan.program), run.plan.team, run.plan.warmup,
        run.plan.repeat,
        run.child.exit_status ? std::to_string(*run.child.exit_status) : "",
        run.child.timed_out, report != nullptr ? report->result_text : "",
        report != nullptr ? fmt::format("{}", report->cpu_seconds) : "",
        report != nullptr && report->wtime_seconds
            ? fmt::format("{}", *report->wtime_seconds)
            : "",
        report != nullptr ? fmt::format("{}", report->timeofday_seconds) : "",
        run.child.wall_seconds, run.child.user_seconds,
        run.child.system_seconds, run.child.max_rss_kib);
  }
  return text;
}

}  // namespace pi_compare
