// The runs as CSV, one row a run, every number the shortest text that
// reads back to the same double.
#include "writing/presentation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

#include "base/printable_text.hpp"
#include "model/cell.hpp"
#include "model/configuration.hpp"
#include "writing/figure_text.hpp"

namespace pi_compare {
namespace {

// A field a spreadsheet would run as a formula: one that starts as a
// formula does and is not simply a number ("-3.5" is data).
bool reads_as_formula(const std::string& text) {
  if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) ==
                          std::string_view::npos) {
    return false;
  }
  double number = 0;
  const char* end = text.data() + text.size();
  // from_chars reads no leading '+'.
  const char* start = text.front() == '+' ? text.data() + 1 : text.data();
  const auto [stop, error] = std::from_chars(start, end, number);
  return error != std::errc() || stop != end;
}

// RFC 4180: quote a field that holds a separator, a quote or a line break.
// Line breaks and tabs stay as they are, so that a label holds the same
// text here as in the JSON, except that a field a spreadsheet would run as
// a formula gets a leading apostrophe, which spreadsheets read as "text",
// and is quoted.
std::string csv_field(const std::string& raw) {
  std::string text = printable_lines(raw);
  const bool formula = reads_as_formula(text);
  if (formula) text.insert(0, 1, '\'');
  if (!formula && text.find_first_of(",\"\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// The cell's comparison as CSV fields: baseline median, ratio, its
// interval and the verdict; empty where the baseline has no such cell.
std::string comparison_fields(
    const std::map<cell_key, cell_comparison>& changes, const run_record& run) {
  const auto found = changes.find(cell_of(run));
  if (found != changes.end()) {
    const cell_comparison& change = found->second;
    const auto& bounds = change.ratio_ci95;
    return fmt::format(",{},{},{},{},{}", change.baseline_median,
                       exact_text(change.ratio),
                       bounds ? exact_text(bounds->low) : "",
                       bounds ? exact_text(bounds->high) : "",
                       csv_field(change.verdict_words()));
  }
  return ",,,,,";
}

// The cell's ratio to the reference configuration and its verdict; empty
// in the reference.
std::string reference_fields(const std::vector<cell_summary>& cells,
                             const run_record& run) {
  for (const cell_summary& cell : cells) {
    if (cell != cell_of(run)) continue;
    if (!cell.against_reference) return ",,";
    return fmt::format(",{},{}", *cell.against_reference->ratio,
                       csv_field(cell.against_reference->verdict_words()));
  }
  return ",,";
}

// Each compared cell by the label its runs carry: a merged report labels a
// sweep's configuration NAME or NAME/CONFIG, its comparison CONFIG.
std::map<cell_key, cell_comparison> compared_cells(
    const std::vector<baseline_report>& baselines, bool merged) {
  std::map<cell_key, cell_comparison> cells;
  for (const baseline_report& report : baselines) {
    for (const auto& [key, compared] : report.comparison.cells) {
      cell_key labelled = key;
      if (merged) {
        labelled.config = merged_label(report.current_label, key.config);
      }
      cells.emplace(labelled, compared);
    }
  }
  return cells;
}

}  // namespace

std::string runs_csv(const sweep_results& results) {
  const std::vector<cell_summary>& cells = results.cells;
  const std::vector<baseline_report>& baselines = results.baselines;
  const bool compared =
      std::any_of(cells.begin(), cells.end(), [](const cell_summary& cell) {
        return cell.against_reference.has_value();
      });
  std::string text =
      "order,config,program,team,warmup,repeat,exit_status,timed_out,result,"
      "cpu_seconds,wtime_seconds,timeofday_seconds,process_seconds,"
      "user_seconds,system_seconds,max_rss_kib";
  if (compared) text += ",ratio_to_reference,reference_verdict";
  if (!baselines.empty()) {
    text +=
        ",baseline_median_seconds,ratio_to_baseline,ratio_ci95_low,"
        "ratio_ci95_high,verdict";
  }
  text += "\n";
  const std::map<cell_key, cell_comparison> changes =
      compared_cells(baselines, results.merged);
  for (const run_record& run : results.outcome.runs) {
    const parsed_report* report = run.report ? &*run.report : nullptr;
    text += fmt::format(
        "{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}\n", run.order,
        csv_field(run.plan.config), csv_field(run.plan.program), run.plan.team,
        run.plan.warmup, run.plan.repeat,
        run.child.exit_status ? std::to_string(*run.child.exit_status) : "",
        run.child.timed_out,
        report != nullptr ? csv_field(report->result_text) : "",
        report != nullptr ? fmt::format("{}", report->cpu_seconds) : "",
        report != nullptr && report->wtime_seconds
            ? fmt::format("{}", *report->wtime_seconds)
            : "",
        report != nullptr ? fmt::format("{}", report->timeofday_seconds) : "",
        run.child.wall_seconds, run.child.user_seconds,
        run.child.system_seconds, run.child.max_rss_kib);
    if (compared) text.insert(text.size() - 1, reference_fields(cells, run));
    if (!baselines.empty()) {
      text.insert(text.size() - 1, comparison_fields(changes, run));
    }
  }
  return text;
}

}  // namespace pi_compare
