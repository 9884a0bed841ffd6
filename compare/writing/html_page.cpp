// Building the HTML page: every part from the finished results, every text
// from outside escaped, nothing fetched.
#include "writing/html_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "analysing/summary.hpp"
#include "base/printable_text.hpp"
#include "model/cell_runs.hpp"
#include "model/programs.hpp"
#include "model/violation.hpp"
#include "writing/baseline_text.hpp"
#include "writing/compact_table.hpp"
#include "writing/figure_text.hpp"
#include "writing/json_export.hpp"
#include "writing/table.hpp"
#include "writing/titles.hpp"
#include "writing/verdict_text.hpp"
#include "writing/verdict_words.hpp"

namespace pi_compare {
namespace {

// Text made printable, then safe inside an element or a quoted attribute.
std::string escaped_html(const std::string& raw) {
  std::string out;
  for (const char c : printable_lines(raw)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A raw figure for sorting and for checking against the JSON: the shortest
// text that reads back to the same double.
std::string raw_value(const std::optional<double>& value) {
  return value ? fmt::format("{}", *value) : std::string();
}

constexpr const char* style_sheet = R"(
:root { --fg: #1b1b1b; --bg: #ffffff; --muted: #666; --line: #d0d0d0;
  --band: rgba(31, 95, 191, 0.18); --dot: #1f5fbf; --bad: #c0392b;
  --slower: #f4c7c3; --faster: #c8e6c9; --same: #e0e0e0; --unsure: #fff3c4; }
@media (prefers-color-scheme: dark) {
  :root { --fg: #e6e6e6; --bg: #15181d; --muted: #a0a0a0; --line: #3a3f47;
    --band: rgba(120, 170, 255, 0.25); --dot: #8ab4ff; --bad: #ff7b72;
    --slower: #5c2b29; --faster: #244d2a; --same: #3a3f47; --unsure: #5a4d1a; }
}
body { font: 15px/1.45 system-ui, sans-serif; color: var(--fg);
  background: var(--bg); margin: 1.5em auto; max-width: 72em; padding: 0 1em; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; margin-top: 2em; border-bottom: 1px solid var(--line); }
.meta { color: var(--muted); }
.verdict p { margin: 0.2em 0; }
.verdict .failure { color: var(--bad); }
table { border-collapse: collapse; margin: 0.6em 0; font-variant-numeric: tabular-nums; }
th, td { padding: 0.2em 0.6em; border-bottom: 1px solid var(--line); white-space: nowrap; }
th { text-align: left; cursor: pointer; user-select: none; }
td.num { text-align: right; }
.scroll { overflow-x: auto; }
.plot svg { max-width: 100%; height: auto; background: #fff; }
.strips { display: grid; grid-template-columns: repeat(auto-fill, minmax(11em, 1fr)); gap: 0.6em; }
.strip { border: 1px solid var(--line); padding: 0.3em; }
.strip svg { width: 100%; height: auto; }
.strip .run { fill: var(--dot); }
.strip .out { stroke: var(--bad); stroke-width: 1.5; }
.strip .median { stroke: var(--fg); stroke-width: 1.5; }
.strip .ci { fill: var(--band); }
.strip p { margin: 0; font-size: 0.8em; }
.grid td { text-align: center; min-width: 4em; }
.slower { background: var(--slower); } .faster { background: var(--faster); }
.same { background: var(--same); } .unsure { background: var(--unsure); }
pre { white-space: pre-wrap; font-size: 0.85em; border-left: 3px solid var(--line); padding-left: 0.6em; }
@media print { body { max-width: none; } details { display: block; }
  details > * { display: block; } th { cursor: auto; } }
)";

// Sorting by a column's heading, and #sort=N to open the page sorted; the
// page is whole without it.
constexpr const char* sorting_script = R"(
document.querySelectorAll('table.sortable').forEach(function (table) {
  table.querySelectorAll('th').forEach(function (heading, column) {
    heading.addEventListener('click', function () { sortBy(table, column); });
  });
});
function sortBy(table, column) {
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
  var up = table.dataset.sorted !== String(column);
  table.dataset.sorted = up ? String(column) : '';
  rows.sort(function (a, b) {
    var x = a.cells[column], y = b.cells[column];
    var p = parseFloat(x.dataset.value), q = parseFloat(y.dataset.value);
    var order = (isNaN(p) || isNaN(q)) ? x.textContent.localeCompare(y.textContent) : p - q;
    return up ? order : -order;
  });
  rows.forEach(function (row) { body.appendChild(row); });
}
var asked = /^#sort=(\d+)$/.exec(location.hash);
if (asked) { var first = document.querySelector('table.sortable');
  if (first) { sortBy(first, Number(asked[1])); } }
)";

std::string verdict_html(const sweep_results& results) {
  std::string html = "<div class=\"verdict\">\n";
  for (const verdict_line& line : verdict_lines(results)) {
    html += line.failure ? "<p class=\"failure\">" : "<p>";
    for (const verdict_part& part : line.parts) {
      html += part.figure ? "<strong>" + escaped_html(part.text) + "</strong>"
                          : escaped_html(part.text);
    }
    html += "</p>\n";
  }
  return html + "</div>\n";
}

bool several_configurations(const sweep_results& results) {
  return std::any_of(results.cells.begin(), results.cells.end(),
                     [&](const cell_summary& cell) {
                       return cell.config != results.cells.front().config;
                     });
}

std::string td(const std::string& text, const std::string& value = "",
               bool number = false) {
  std::string cell = number ? "<td class=\"num\"" : "<td";
  if (!value.empty()) cell += " data-value=\"" + value + "\"";
  return cell + ">" + escaped_html(text) + "</td>";
}

// One cell's row of the compact table, each figure with its exact value.
std::string compact_row(const cell_summary& cell, bool several, bool compared,
                        const std::string& reference) {
  std::string html = fmt::format(
      R"(<tr data-config="{}" data-program="{}" data-team="{}">)",
      escaped_html(cell.config), escaped_html(cell.program), cell.team);
  if (several) html += td(cell.config);
  html += td(cell.program);
  html += td(std::to_string(cell.team_that_ran()),
             std::to_string(cell.team_that_ran()), true);
  if (cell.kernel.count == 0) {
    html += R"(<td colspan="4">no valid runs</td>)";
  } else {
    html += td(duration_text(cell.kernel.median), raw_value(cell.kernel.median),
               true);
    const std::optional<double> half =
        cell.median_ci95 ? std::optional<double>(relative_half_width(
                               *cell.median_ci95, cell.kernel.median))
                         : std::nullopt;
    html += td(half ? fmt::format("{:.1f}%", *half * 100.0) : "no CI",
               raw_value(half), true);
    html +=
        cell.speedup
            ? td(figure_with_interval(*cell.speedup, cell.speedup_ci95, "×"),
                 raw_value(cell.speedup), true)
            : td("-");
    html += cell.lock_cost_ns
                ? td(figure_with_interval(*cell.lock_cost_ns,
                                          cell.lock_cost_ci95, " ns"),
                     raw_value(cell.lock_cost_ns), true)
                : td("");
  }
  if (!compared) return html + "</tr>\n";
  if (cell.config == reference)
    return html + td("reference") + td("") + "</tr>\n";
  const auto& against = cell.against_reference;
  html +=
      against
          ? td(figure_with_interval(*against->ratio, against->ratio_ci95, "×"),
               raw_value(against->ratio), true)
          : td("-");
  return html + td(cell_verdict_text(cell)) + "</tr>\n";
}

// The compact table, from the cells themselves so that every figure
// carries its exact value beside the text it is shown as.
std::string compact_html(const sweep_results& results) {
  const bool several = several_configurations(results);
  const bool compared = several && compares_with_reference(results);
  const std::string reference =
      results.cells.empty() ? "" : results.cells.front().config;
  std::string html =
      R"(<div class="scroll"><table class="sortable" id="compact"><thead><tr>)";
  if (several) html += results.merged ? "<th>sweep</th>" : "<th>config</th>";
  html +=
      "<th>program</th><th>threads</th><th>median</th><th>±95%</th>"
      "<th>speedup</th><th>per critical entry</th>";
  if (compared) {
    html += "<th>vs " + escaped_html(reference) + "</th><th>verdict</th>";
  }
  html += "</tr></thead><tbody>\n";
  for (const cell_summary& cell : results.cells) {
    html += compact_row(cell, several, compared, reference);
  }
  return html + "</tbody></table></div>\n";
}

std::string table_html(const text_table& table, const std::string& id) {
  std::string html = R"(<div class="scroll"><table class="sortable" id=")" +
                     id + R"("><thead><tr>)";
  for (const std::string& heading : table.header) {
    html += "<th>" + escaped_html(heading) + "</th>";
  }
  html += "</tr></thead><tbody>\n";
  for (const auto& row : table.rows) {
    html += "<tr>";
    for (const std::string& cell : row) html += td(cell);
    html += "</tr>\n";
  }
  html += "</tbody></table></div>\n";
  for (const std::string& note : table.notes) {
    html += "<p class=\"meta\">" + escaped_html(note) + "</p>\n";
  }
  return html;
}

// gnuplot's SVG without its XML prologue, ready to stand inline.
std::string inline_svg(const std::string& svg) {
  const std::size_t start = svg.find("<svg");
  return start == std::string::npos ? std::string() : svg.substr(start);
}

// One cell's runs in order: a dot per valid run at its time, the median as
// a line over its interval's band; runs left out as crosses in a lane of
// their own at the right (at their time when they reported one).
std::string strip_svg(const cell_summary& cell,
                      const std::vector<double>& left_out_times) {
  constexpr double width = 200.0;
  constexpr double height = 90.0;
  constexpr double lane = 24.0;
  const std::vector<double>& times = cell.kernel_times;
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  for (const double t : times) {
    low = std::min(low, t);
    high = std::max(high, t);
  }
  for (const double t : left_out_times) {
    low = std::min(low, t);
    high = std::max(high, t);
  }
  if (cell.median_ci95) {
    low = std::min(low, cell.median_ci95->low);
    high = std::max(high, cell.median_ci95->high);
  }
  if (!(high > low)) {
    const double middle = times.empty() ? 1.0 : times.front();
    low = middle * 0.95;
    high = middle * 1.05 + 1e-12;
  }
  const double margin = (high - low) * 0.08;
  low -= margin;
  high += margin;
  const auto y = [&](double t) {
    return height - (t - low) / (high - low) * height;
  };
  const double plot_width = width - lane;
  std::string svg = fmt::format(
      "<svg viewBox=\"0 0 {} {}\" role=\"img\"><title>{} runs of {} with {}: "
      "kernel time by run order</title>",
      width, height, times.size(), escaped_html(cell.program),
      threads_phrase(cell.team_that_ran()));
  if (cell.median_ci95) {
    svg += fmt::format(
        "<rect class=\"ci\" x=\"0\" y=\"{:.2f}\" width=\"{}\" "
        "height=\"{:.2f}\"/>",
        y(cell.median_ci95->high), plot_width,
        y(cell.median_ci95->low) - y(cell.median_ci95->high));
  }
  if (!times.empty()) {
    svg += fmt::format(
        "<line class=\"median\" x1=\"0\" x2=\"{}\" y1=\"{:.2f}\" "
        "y2=\"{:.2f}\"/>",
        plot_width, y(cell.kernel.median), y(cell.kernel.median));
  }
  for (std::size_t k = 0; k < times.size(); ++k) {
    const double x = (static_cast<double>(k) + 0.5) /
                     static_cast<double>(times.size()) * plot_width;
    svg +=
        fmt::format(R"(<circle class="run" cx="{:.2f}" cy="{:.2f}" r="2.6"/>)",
                    x, y(times[k]));
  }
  for (const double time : left_out_times) {
    const double x = plot_width + lane / 2.0;
    const double at = y(time);
    svg +=
        fmt::format(R"(<path class="out" d="M{:.1f} {:.1f}l6 6m0 -6l-6 6"/>)",
                    x - 3.0, at - 3.0);
  }
  return svg + "</svg>";
}

// The kernel times of a cell's runs that were left out, where they
// reported one, and how many did not.
struct left_out_runs {
  std::vector<double> times;
  std::size_t without_time = 0;
};

left_out_runs left_out_of(const runs_by_cell& grouped,
                          const cell_summary& cell) {
  left_out_runs out;
  const auto found = grouped.find(cell_of(cell));
  if (found == grouped.end()) return out;
  for (const run_record* run : found->second.all) {
    if (run->plan.warmup || is_valid_run(*run)) continue;
    if (run->report) {
      out.times.push_back(run->report->timeofday_seconds);
    } else {
      ++out.without_time;
    }
  }
  return out;
}

std::string strips_html(const sweep_results& results) {
  std::string html =
      "<p class=\"meta\">Each dot is one counted run's kernel time, in the "
      "order the runs were made; the line is the median and the band its 95% "
      "interval. Runs left out of the figures (failed, timed out, or with a "
      "broken report) are crosses at the right.</p>\n<div class=\"strips\">\n";
  const runs_by_cell grouped = group_by_cell(results.outcome.runs);
  for (const cell_summary& cell : results.cells) {
    const left_out_runs out = left_out_of(grouped, cell);
    html += fmt::format(
        R"(<div class="strip" data-config="{}" data-program="{}" data-team="{}" data-runs="{}">)",
        escaped_html(cell.config), escaped_html(cell.program), cell.team,
        cell.kernel_times.size());
    html += "<p><strong>" + escaped_html(cell.program) + "</strong> " +
            threads_phrase(cell.team_that_ran());
    if (!cell.config.empty()) html += " · " + escaped_html(cell.config);
    html += "</p>" + strip_svg(cell, out.times);
    html += fmt::format("<p>{} runs, median {}", cell.kernel_times.size(),
                        cell.kernel_times.empty()
                            ? std::string("-")
                            : duration_text(cell.kernel.median));
    if (cell.left_out > 0) {
      html += fmt::format(", <span class=\"bad\">{} left out</span>",
                          cell.left_out);
      if (out.without_time > 0) {
        html += fmt::format(" ({} with no time)", out.without_time);
      }
    }
    html += "</p></div>\n";
  }
  return html + "</div>\n";
}

const char* verdict_class(const std::string& verdict) {
  if (verdict == "slower") return "slower";
  if (verdict == "faster") return "faster";
  if (verdict == "no change") return "same";
  return "unsure";
}

// Program by team, each square coloured by its verdict.
std::string verdict_grid(
    const std::vector<std::tuple<std::string, int, std::string, std::string>>&
        cells) {
  std::vector<std::string> programs;
  std::vector<int> teams;
  for (const auto& [program, team, verdict, text] : cells) {
    if (std::find(programs.begin(), programs.end(), program) ==
        programs.end()) {
      programs.push_back(program);
    }
    if (std::find(teams.begin(), teams.end(), team) == teams.end()) {
      teams.push_back(team);
    }
  }
  std::sort(programs.begin(), programs.end(), [](const auto& a, const auto& b) {
    const auto rank = [](const std::string& p) {
      return std::find(all_programs.begin(), all_programs.end(), p) -
             all_programs.begin();
    };
    return rank(a) < rank(b);
  });
  std::sort(teams.begin(), teams.end());
  std::string html = "<table class=\"grid\"><thead><tr><th>program</th>";
  for (const int team : teams) html += "<th>" + std::to_string(team) + "</th>";
  html += "</tr></thead><tbody>\n";
  for (const std::string& program : programs) {
    html += "<tr><td>" + escaped_html(program) + "</td>";
    for (const int team : teams) {
      const auto found =
          std::find_if(cells.begin(), cells.end(), [&](const auto& cell) {
            return std::get<0>(cell) == program && std::get<1>(cell) == team;
          });
      if (found == cells.end()) {
        html += "<td></td>";
        continue;
      }
      html += std::string("<td class=\"") + verdict_class(std::get<2>(*found)) +
              "\" title=\"" + escaped_html(std::get<3>(*found)) + "\">" +
              escaped_html(std::get<2>(*found)) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</tbody></table>\n";
}

std::string comparisons_html(const sweep_results& results) {
  std::string html;
  const std::string reference =
      results.cells.empty() ? "" : results.cells.front().config;
  std::map<std::string,
           std::vector<std::tuple<std::string, int, std::string, std::string>>>
      by_config;
  for (const cell_summary& cell : results.cells) {
    if (cell.config == reference || !cell.against_reference) continue;
    const cell_comparison& compared = *cell.against_reference;
    by_config[cell.config].emplace_back(
        cell.program, cell.team, cell_verdict_word(cell),
        figure_with_interval(*compared.ratio, compared.ratio_ci95, "×"));
  }
  for (const auto& [config, cells] : by_config) {
    html += "<h3>" + escaped_html(config) + " against " +
            escaped_html(reference) + "</h3>\n" + verdict_grid(cells);
  }
  for (const baseline_report& report : results.baselines) {
    html += "<h3>" + escaped_html(report.current_label) +
            " against the baseline " + escaped_html(report.label) + "</h3>\n";
    html += "<pre>" +
            escaped_html(baseline_heading(report, report.current_label)) +
            "</pre>\n";
    // The table alone: a grid of the same verdicts would say them twice.
    html += table_html(baseline_table(report), "baseline");
  }
  return html;
}

std::string checks_html(const sweep_results& results) {
  const std::size_t runs = results.outcome.runs.size();
  std::map<std::string, std::size_t> broken;
  for (const violation& v : results.violations) ++broken[v.invariant];
  std::string html =
      "<table><thead><tr><th>check</th><th>held for</th></tr></thead><tbody>\n";
  for (const std::string& name : invariant_names) {
    const std::size_t failed = broken.count(name) > 0 ? broken[name] : 0;
    html += "<tr><td>" + name + "</td><td class=\"num\">" +
            fmt::format("{} of {} runs", runs - std::min(runs, failed), runs) +
            "</td></tr>\n";
  }
  html += "</tbody></table>\n";
  for (const violation& v : results.violations) {
    html += "<h3 class=\"bad\">FAILED " + escaped_html(v.invariant) +
            "</h3>\n<p>" + escaped_html(v.detail) + "</p>\n";
    if (v.run < results.outcome.runs.size()) {
      const run_record& run = results.outcome.runs[v.run];
      constexpr std::size_t shown = 4096;
      html += "<pre>" + escaped_html(run.child.out.substr(0, shown)) +
              (run.child.out.size() > shown ? "\n…" : "") + "</pre>\n";
      if (!run.child.err.empty()) {
        html +=
            "<pre>" + escaped_html(run.child.err.substr(0, shown)) + "</pre>\n";
      }
    }
  }
  return html;
}

std::string method_html(const sweep_results& results) {
  const machine_info& machine = results.context.machine;
  std::string environment;
  for (const auto& [name, value] : machine.openmp_environment) {
    if (!environment.empty()) environment += ' ';
    environment.append(name).append("=").append(value);
  }
  std::string command;
  for (const std::string& arg : results.command_line) {
    command += (command.empty() ? "" : " ") + arg;
  }
  std::string html = "<ul>\n";
  html += "<li>CPU: " + escaped_html(machine.cpu_model) + ", " +
          std::to_string(machine.usable_cpu_count) +
          " cores this process may use</li>\n";
  html += "<li>Programs built by " + escaped_html(machine.compiler) + " (" +
          escaped_html(machine.build_type) + ", " +
          escaped_html(machine.build_flags) + ")</li>\n";
  html += "<li>OpenMP environment: " +
          (environment.empty() ? std::string("none set")
                               : escaped_html(environment)) +
          "</li>\n";
  html += "<li>Load average at the start: " +
          fmt::format("{:.2f}", machine.load_average) + "</li>\n";
  html +=
      "<li>Command: <code>" + escaped_html(command) + "</code></li>\n</ul>\n";
  html +=
      "<p>Every median has its 95% interval from order statistics: the "
      "narrowest pair of ranks whose binomial coverage is at least 95%, exact "
      "whatever the distribution (none below 6 runs). Speedup, efficiency, "
      "the cost of a critical entry and every ratio get theirs from a "
      "percentile bootstrap over the raw runs (2000 resamples, seeded from "
      "the sweep's seed).</p>\n"
      "<p>The cost of one critical entry is (the median of pi_locked_terms − "
      "the median of pi_partial_sums at the same team) / 10<sup>7</sup> "
      "terms: the throughput cost of one entry in this contended loop on this "
      "runtime, not a constant of the lock; a team of 1 gives the "
      "uncontended cost.</p>\n"
      "<p>\"median\" is each program's own gettimeofday time of its kernel; "
      "the JSON also holds each whole process's wall time and its CPU/wall "
      "from the kernel's accounting.</p>\n";
  return html;
}

}  // namespace

std::string embedded_json(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

std::string html_page(const sweep_results& results, const std::string& plot_svg,
                      const std::string& plot_note) {
  const machine_info& machine = results.context.machine;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light "
      "dark\">\n<title>pi_compare: " +
      escaped_html(results.label) + " · " + escaped_html(machine.date_utc) +
      "</title>\n<style>" + style_sheet + "</style>\n</head>\n<body>\n";
  html += "<h1>pi_compare: " + escaped_html(results.label) + "</h1>\n";
  html += "<p class=\"meta\">" + escaped_html(sweep_title(results)) + " · " +
          escaped_html(machine.date_utc) + "</p>\n";
  html += verdict_html(results);

  html += "<h2>Results</h2>\n" + compact_html(results);
  html +=
      "<p class=\"meta\">Click a heading to sort. median: the kernel's own "
      "time; ±95%: the half-width of its interval; every (low–high) is a 95% "
      "interval.</p>\n";
  html += "<details><summary>Every column</summary>\n" +
          table_html(summary_table(results.cells, group_column(results),
                                   compares_with_reference(results)),
                     "full") +
          "</details>\n";

  html += "<h2>Plots</h2>\n";
  html += plot_svg.empty()
              ? "<p class=\"meta\">" + escaped_html(plot_note) + "</p>\n"
              : "<div class=\"plot\">" + inline_svg(plot_svg) + "</div>\n";

  html += "<h2>Every run</h2>\n" + strips_html(results);
  if (!results.baselines.empty() || several_configurations(results)) {
    html += "<h2>Comparisons</h2>\n" + comparisons_html(results);
  }
  html += "<h2>Checks</h2>\n" + checks_html(results);
  html += "<h2>Machine and method</h2>\n" + method_html(results);
  html +=
      "<h2>Data</h2>\n<p class=\"meta\">This page holds the sweep's JSON "
      "export whole, in the script element <code>sweep-data</code>.</p>\n";
  html += R"(<script type="application/json" id="sweep-data">)" +
          embedded_json(json_text(results, true)) + "</script>\n";
  html += "<script>" + std::string(sorting_script) + "</script>\n";
  return html + "</body>\n</html>\n";
}

}  // namespace pi_compare
