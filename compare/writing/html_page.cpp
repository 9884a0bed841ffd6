// Building the HTML page: every part from the finished results, every text
// from outside escaped, nothing fetched.
#include "writing/presentation.hpp"

#include <fmt/format.h>

#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "analysing/busy_machine.hpp"
#include "analysing/summary.hpp"
#include "base/printable_text.hpp"
#include "model/figure_names.hpp"
#include "model/results.hpp"
#include "model/run.hpp"
#include "model/schema.hpp"
#include "writing/figure_text.hpp"
#include "writing/json_export.hpp"
#include "writing/node_spread.hpp"
#include "writing/page_assets.hpp"
#include "writing/strip_plots.hpp"
#include "writing/table.hpp"

namespace pi_compare {
namespace {

// Builds the page as one string from top to bottom: html_page appends the sections in reading
// order, and the helpers each return a finished fragment of markup. Words from the results go
// through escaped_html on their way in, while the plots' SVG, the style and the script go in as
// markup and the JSON has its own escaping. Whether the presentation has a spread decides between
// two forms of the page, one for a single sweep and one for many merged, and the same flag picks
// the tables, the strip plots and the embedded data. Several helpers walk parallel lists by index,
// so the order of those lists must agree.
std::string verdict_html(const std::vector<verdict_line>& lines) {
  std::string html = "<div class=\"verdict\">\n";
  for (const verdict_line& line : lines) {
    html += line.failure ? "<p class=\"failure\">" : "<p>";
    for (const verdict_part& part : line.parts) {
      // The text is escaped before the tags go around it, so the tags themselves stay markup.
      html += part.figure ? "<strong>" + escaped_html(part.text) + "</strong>"
                          : escaped_html(part.text);
    }
    html += "</p>\n";
  }
  return html + "</div>\n";
}

// The cell shows the rounded text, while data-value carries the exact double for sorting. A cell
// without a value gets no attribute at all, rather than an empty one.
std::string td(const std::string& text, const std::optional<double>& value,
               bool number) {
  std::string cell = number ? "<td class=\"num\"" : "<td";
  if (value) cell += " data-value=\"" + exact_text(value) + "\"";
  return cell + ">" + escaped_html(text) + "</td>";
}

// A table's columns and rows, each figure with its exact value and each
// row with the cell it shows, where the table carries them.
std::string rows_html(const text_table& table, const std::string& id) {
  // The id goes in unescaped, so it must be a plain word, as the callers' "compact", "full" and
  // "baseline" are.
  std::string html = R"(<div class="scroll"><table class="sortable" id=")" +
                     id + R"("><thead><tr>)";
  for (const std::string& heading : table.header) {
    html += "<th>" + escaped_html(heading) + "</th>";
  }
  html += "</tr></thead><tbody>\n";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    // The list of cells may be shorter than the rows, or empty; rows past its end get a plain tag.
    // An entry that is there is dereferenced, so it must not be null.
    if (r < table.row_cells.size()) {
      const cell_summary& cell = *table.row_cells[r];
      html += fmt::format(
          R"(<tr data-config="{}" data-program="{}" data-team="{}">)",
          escaped_html(cell.config), escaped_html(cell.program), cell.team);
    } else {
      html += "<tr>";
    }
    const std::vector<std::string>& row = table.rows[r];
    for (std::size_t k = 0; k < row.size(); ++k) {
      // The values may lack whole rows or the last columns of a row, so both indexes are tested
      // before the lookup; a missing value counts as none.
      const bool valued = r < table.values.size() && k < table.values[r].size();
      html += td(row[k], valued ? table.values[r][k] : std::nullopt,
                 !table.left_aligned(k));
    }
    html += "</tr>\n";
  }
  html += "</tbody></table></div>\n";
  return html;
}

// A table as the terminal shows it: one without columns is its notes alone.
std::string table_html(const text_table& table, const std::string& id) {
  std::string html;
  if (!table.header.empty()) html += rows_html(table, id);
  for (const std::string& note : table.notes) {
    html += "<p class=\"meta\">" + escaped_html(note) + "</p>\n";
  }
  return html;
}

// The JSON export as the page embeds it: every "<" written as \u003c, so
// that no text of the data can end the script element.
std::string embedded_json(std::string text) {
  for (std::size_t at = text.find('<'); at != std::string::npos;
       at = text.find('<', at)) {
    text.replace(at, 1, "\\u003c");
  }
  return text;
}

// Of many sweeps merged, what the page shows and no run: the export less
// its runs, its comparisons (one a sweep) and the laws of all but the
// reference sweep, with the spread across the sweeps instead, each program and
// team's sweeps that differ named whole.
std::string spread_json(const sweep_results& results,
                        const std::vector<node_spread_row>& spread) {
  // This is a JSON copy of the results, so the erasures below leave the results themselves
  // untouched.
  nlohmann::json data = sweep_json(results);
  data.erase(key::sweep_file::runs);
  data.erase(key::sweep_file::baseline);
  data.erase(key::sweep_file::baselines);
  // The verdict's laws are the reference sweep's; each sweep's are in its
  // own file.
  nlohmann::json& models = data[key::sweep_file::models];
  // The first cell's configuration stands for the reference sweep, so the order of the cells
  // matters here.
  const std::string reference_config =
      results.cells.empty() ? "" : results.cells.front().config;
  // remove_if only moves the models to keep to the front of the array; the outer erase then cuts
  // off the rest.
  models.erase(std::remove_if(models.begin(), models.end(),
                              [&](const nlohmann::json& model) {
                                return model[key::model::config] !=
                                       reference_config;
                              }),
               models.end());
  nlohmann::json rows = nlohmann::json::array();
  for (const node_spread_row& row : spread) {
    nlohmann::json line = {{"program", row.program},
                           {"team", row.team},
                           {"sweeps", row.medians.size()},
                           {"slower", row.slower},
                           {"faster", row.faster}};
    // A row without medians has no fastest or slowest, so its three median keys are left out
    // rather than written as null.
    if (!row.medians.empty()) {
      const auto [fastest, slowest] = row.fastest_and_slowest();
      line["median_of_medians"] = row.median_of_medians();
      line["fastest_median"] = fastest;
      line["slowest_median"] = slowest;
    }
    rows.push_back(std::move(line));
  }
  data["reference"] = spread_reference(results);
  data["spread"] = std::move(rows);
  // An indent of -1 puts everything on one line. The replace handler turns invalid UTF-8 into the
  // replacement character, where the default would throw and lose the page.
  return data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

// gnuplot's SVG without its XML prologue, ready to stand inline.
std::string inline_svg(const std::string& svg) {
  // Everything before the first "<svg" is dropped, since an XML prologue has no place inside an
  // HTML body. Text without that tag gives an empty string, which leaves the plot's box empty.
  const std::size_t start = svg.find("<svg");
  return start == std::string::npos ? std::string() : svg.substr(start);
}

// Each baseline's heading and table; the configurations' comparisons are
// the compact table's columns.
std::string comparisons_html(const sweep_results& results,
                             const presentation& shown) {
  std::string html;
  // The presentation's baselines and the results' are paired by index: the labels come from one
  // and the heading and table from the other. The results must have at least as many, in the same
  // order.
  for (std::size_t k = 0; k < shown.baselines.size(); ++k) {
    const baseline_report& report = results.baselines[k];
    html += "<h3>" + escaped_html(report.current_label) +
            " against the baseline " + escaped_html(report.label) +
            "</h3>\n<pre>" +
            escaped_html(fmt::format(
                "{}", fmt::join(shown.baselines[k].heading, "\n"))) +
            "</pre>\n" + table_html(shown.baselines[k].table, "baseline");
  }
  return html;
}

std::string checks_html(const sweep_results& results,
                        const text_table& checks) {
  std::string html =
      "<table><thead><tr><th>check</th><th>held for</th></tr></thead><tbody>\n";
  for (std::size_t r = 0; r < checks.rows.size(); ++r) {
    // A check whose second column has a value is a count and is set as a number; otherwise that
    // column is words. The at() calls throw if a row has fewer than two columns.
    const bool counted = r < checks.values.size() && checks.values[r].at(1);
    html += "<tr><td>" + escaped_html(checks.rows[r].at(0)) + "</td><td" +
            (counted ? " class=\"num\">" : ">") +
            escaped_html(checks.rows[r].at(1)) + "</td></tr>\n";
  }
  html += "</tbody></table>\n";
  for (const violation& v : results.violations) {
    html += "<h3 class=\"bad\">FAILED " + escaped_html(v.invariant) +
            "</h3>\n<p>" + escaped_html(v.detail) + "</p>\n";
    // A violation whose run index lies past the last run is shown with its detail alone, without
    // any program output.
    if (v.run < results.outcome.runs.size()) {
      const run_record& run = results.outcome.runs[v.run];
      constexpr std::size_t shown = 4096;
      // The output is cut before it is escaped, so the cut cannot fall inside an entity such as
      // &amp;. An output of 5000 bytes shows its first 4096 and then an ellipsis on its own line;
      // one of exactly 4096 shows whole, without the ellipsis.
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
  // The variables are joined as NAME=value with a space between them; if there are none the text
  // stays empty, and the list below says "none set".
  for (const auto& [name, value] : machine.openmp_environment) {
    if (!environment.empty()) environment += ' ';
    environment.append(name).append("=").append(value);
  }
  const std::string command =
      fmt::format("{}", fmt::join(results.command_line, " "));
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
  html += "<li>Other work on the machine: " +
          escaped_html(load_readings_text(machine)) + "</li>\n";
  html +=
      "<li>Command: <code>" + escaped_html(command) + "</code></li>\n</ul>\n";
  return html + "<p>" + escaped_html(intervals_note) + "</p>\n<p>" +
         escaped_html(times_note) + "</p>\n";
}

}  // namespace

// One pass over the characters, so an ampersand that an entity brings in is not escaped again:
// a<b&c becomes a&lt;b&amp;c. Both quotes are replaced as well, because table rows put this text
// inside quoted attributes. The bytes of a multi-byte character match no entity and pass through
// unchanged.
std::string escaped_html(const std::string& raw) {
  static const std::map<char, std::string> entities = {{'&', "&amp;"},
                                                       {'<', "&lt;"},
                                                       {'>', "&gt;"},
                                                       {'"', "&quot;"},
                                                       {'\'', "&#39;"}};
  std::string out;
  for (const char c : printable_lines(raw)) {
    const auto found = entities.find(c);
    out += found == entities.end() ? std::string(1, c) : found->second;
  }
  return out;
}

// Each entry of plot_svgs becomes one inline drawing, in the order given. The note is used only
// when the list is empty, to stand in the drawings' place.
std::string html_page(const sweep_results& results, const presentation& shown,
                      const std::vector<std::string>& plot_svgs,
                      const std::string& plot_note) {
  const machine_info& machine = results.context.machine;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light "
      "dark\">\n<title>pi_compare: " +
      escaped_html(results.label) + " · " + escaped_html(machine.date_utc) +
      "</title>\n<style>" + page_style + "</style>\n</head>\n<body>\n";
  html += "<h1>pi_compare: " + escaped_html(results.label) + "</h1>\n";
  // Under the title, before the heading that lists the loads too: every
  // figure below is read in its light.
  if (!shown.busy_machine.empty()) {
    html += "<p class=\"busy\">" + escaped_html(shown.busy_machine) + "</p>\n";
  }
  html += "<p class=\"meta\">" + escaped_html(shown.title) + " · " +
          escaped_html(machine.date_utc) + "</p>\n";
  html += verdict_html(shown.verdict);

  html += "<h2>Results</h2>\n<p class=\"meta\">Click a heading to sort.</p>\n" +
          table_html(shown.compact, "compact");
  // Of many sweeps, every cell's columns are the JSON's and --wide's, as
  // the spread's note says: thousands of rows would bury the page.
  const bool many = !shown.spread.empty();
  // The full table sits in a details element, which the browser opens without any script.
  if (!many) {
    html += "<details><summary>Every column</summary>\n" +
            table_html(shown.full, "full") + "</details>\n";
  }

  html += "<h2>Plots</h2>\n";
  if (plot_svgs.empty()) {
    html += "<p class=\"meta\">" + escaped_html(plot_note) + "</p>\n";
  } else {
    html += "<div class=\"plots\">\n";
    for (const std::string& svg : plot_svgs) {
      html += "<div class=\"plot\">" + inline_svg(svg) + "</div>\n";
    }
    html += "</div>\n";
  }

  // Merged sweeps are drawn from the spread, one sweep from the results themselves, so this must
  // follow the same flag as the text and the data below.
  html +=
      many ? "<h2>Each sweep's median</h2>\n" + node_strips_html(shown.spread)
           : "<h2>Every run</h2>\n" + strips_html(results);
  if (!shown.baselines.empty()) {
    html += "<h2>Comparisons</h2>\n" + comparisons_html(results, shown);
  }
  html += "<h2>Checks</h2>\n" + checks_html(results, shown.checks);
  html += "<h2>Machine and method</h2>\n" + method_html(results);
  html += many ? "<h2>Data</h2>\n<p class=\"meta\">This page holds every "
                 "cell's figures and the spread across the sweeps, in the "
                 "script element <code>sweep-data</code>; every run, and each "
                 "sweep's comparison with the reference, are in the saved "
                 "sweeps merged here (a cluster's task files) and in the "
                 "<code>--json</code> export.</p>\n"
               : "<h2>Data</h2>\n<p class=\"meta\">This page holds the "
                 "sweep's JSON export whole, in the script element "
                 "<code>sweep-data</code>.</p>\n";
  // A browser does not run a script element of this type but keeps its text as data. Entities are
  // not decoded inside a script element, so escaped_html would leave &quot; in the JSON and break
  // it; embedded_json escapes in JSON's own way instead.
  html += R"(<script type="application/json" id="sweep-data">)" +
          embedded_json(many ? spread_json(results, shown.spread)
                             : json_text(results, true)) +
          "</script>\n";
  // The script stands last, so the tables and the embedded data above it are already parsed when
  // it runs.
  html += "<script>" + std::string(page_script) + "</script>\n";
  return html + "</body>\n</html>\n";
}

}  // namespace pi_compare
