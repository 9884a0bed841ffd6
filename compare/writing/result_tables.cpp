// Building the two tables of a sweep's cells: every column, and the
// compact one fitted to a width.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>

#include "base/printable_text.hpp"
#include "model/figure_names.hpp"
#include "model/run.hpp"
#include "stats/intervals.hpp"
#include "writing/figure_text.hpp"
#include "writing/run_conditions_text.hpp"
#include "writing/table.hpp"
#include "writing/titles.hpp"

namespace pi_compare {
namespace {

using shown = const cell_summary&;

constexpr std::size_t widest_table = 100;

// Whether the tables set the configurations beside the reference: a report
// that compares its later sweeps with the first as baselines says those
// comparisons in its sections instead, and compares in the tables only the
// first sweep's own configurations, if it has several.
bool compares_with_reference(const sweep_results& results) {
  return !results.merged || results.baselines.empty() ||
         std::any_of(
             results.cells.begin(), results.cells.end(),
             [](shown cell) { return cell.against_reference.has_value(); });
}

// What both tables set side by side: whether the configurations are
// named, whether they are compared with the reference, and its label.
struct table_scope {
  bool several;
  bool compared;
  std::string reference;
};

table_scope scope_of(const sweep_results& results) {
  const bool several = several_configurations(results.cells);
  return {several, several && compares_with_reference(results),
          results.cells.empty() ? "" : results.cells.front().config};
}

// The team asked for, or the team that ran when the environment changed
// it: "4", "2 (asked 4)", "4 (ran 1-4)"; "-" for the serial kernel, whose
// team changes nothing.
std::string threads_text(const cell_summary& cell) {
  if (cell.program == serial_kernel_program) return "-";
  const std::vector<int>& ran = cell.teams_ran;
  if (ran.empty() || (ran.size() == 1 && ran.front() == cell.team)) {
    return std::to_string(cell.team);
  }
  if (ran.size() == 1) {
    return fmt::format("{} (asked {})", ran.front(), cell.team);
  }
  return fmt::format("{} (ran {}-{})", cell.team, ran.front(), ran.back());
}

// "9.02 ms ±0.9%", "6.87 ms (3.78–35.9)", or "9.02 ms (no CI)" below six
// runs; "*" when the cell did not reach --precision, "!" when runs were
// left out.
std::string median_text(const cell_summary& cell) {
  std::string text =
      cell.median_ci95
          ? duration_with_interval(cell.kernel.median, *cell.median_ci95)
          : duration_text(cell.kernel.median) + " (no CI)";
  if (cell.precision_reached && !*cell.precision_reached) text += '*';
  if (cell.left_out > 0) text += '!';
  return text;
}

// The columns that say which cell a row is: its configuration (headed
// group, each label without the key_length characters of a KEY= every
// label shares) when there are several, its program and its team.
std::vector<cell_column> naming_columns(const table_scope& scope,
                                        std::string group,
                                        std::size_t key_length) {
  std::vector<cell_column> columns;
  if (scope.several) {
    columns.push_back({std::move(group),
                       [key_length](shown c) {
                         return printable(c.config.substr(key_length));
                       },
                       nullptr, true, false});
  }
  columns.push_back({"program", [](shown c) { return printable(c.program); },
                     nullptr, true, false});
  columns.push_back(
      {"threads", threads_text,
       [](shown c) { return std::optional<double>(c.team_that_ran()); }, false,
       false});
  return columns;
}

// The ratio to the reference configuration, as text says it: "reference"
// in the reference, "-" without a ratio.
cell_column ratio_column(
    std::string head, const std::string& reference,
    std::function<std::string(const cell_comparison&)> text) {
  return {std::move(head),
          [reference, text = std::move(text)](shown c) -> std::string {
            if (c.config == reference) return "reference";
            return c.against_reference ? text(*c.against_reference) : "-";
          },
          [](shown c) {
            return c.against_reference ? c.against_reference->ratio
                                       : std::nullopt;
          }};
}

// The notes under a ratio column: what it holds and what its verdicts
// mean.
void add_ratio_notes(text_table& table, const std::string& column,
                     const std::string& reference) {
  table.notes.push_back(
      column +
      ": the cell's median time over the same cell of the reference "
      "configuration, " +
      printable(reference) + ", with its bootstrap 95% interval and verdict.");
  table.notes.push_back(verdicts_note);
}

std::string results_text(const std::vector<std::string>& results) {
  if (results.empty()) return "-";
  if (results.size() == 1) return printable(results.front());
  return fmt::format("{} (+{} more)", printable(results.front()),
                     results.size() - 1);
}

// A figure with its interval: "1.96 (1.94–1.98)".
std::string with_interval(const std::optional<double>& value,
                          const std::optional<interval>& bounds,
                          figure_format format) {
  return value ? figure_with_interval(*value, bounds, "", false, format) : "-";
}

// A column of one number every cell with runs has, in milliseconds unless
// told.
cell_column number_column(std::string head, double (*number)(shown),
                          figure_format format = milliseconds) {
  return {std::move(head), [=](shown cell) { return format(number(cell)); },
          [=](shown cell) { return std::optional<double>(number(cell)); }};
}

// A column of one of a cell's figures with its interval, "-" without one.
cell_column figure_column(std::string head,
                          std::optional<double> cell_summary::*value,
                          std::optional<interval> cell_summary::*bounds,
                          figure_format format) {
  return {std::move(head),
          [=](shown cell) {
            return with_interval(cell.*value, cell.*bounds, format);
          },
          [=](shown cell) { return cell.*value; }};
}

std::string median_interval_text(shown cell) {
  if (!cell.median_ci95) return "none (<6 runs)";
  return interval_text(*cell.median_ci95, milliseconds);
}

// About what a cell short of --precision would still need: ": ~40 more
// runs, ~12 s".
std::string still_needed(shown cell) {
  if (!cell.more_runs_needed || !cell.more_seconds_needed) return "";
  const double seconds = *cell.more_seconds_needed;
  return fmt::format(": ~{} more runs, ~{} s", *cell.more_runs_needed,
                     seconds < 10.0 ? fmt::format("{:.1f}", seconds)
                                    : fmt::format("{:.0f}", seconds));
}

// The interval's half-width beside the median, and whether --precision
// was reached.
std::string half_width_text(shown cell) {
  if (!cell.median_ci95) return "-";
  std::string text = fmt::format(
      "{:.1f}%",
      relative_half_width(*cell.median_ci95, cell.kernel.median) * 100.0);
  if (cell.precision_reached && !*cell.precision_reached) {
    text += " (not reached" + still_needed(cell) + ")";
  }
  return text;
}

// What may go from the compact table to fit: each level drops one more
// interval.
enum class detail {
  all,
  no_speedup_interval,
  no_cost_interval,
  no_ratio_interval
};

// When every configuration's label is KEY=VALUE of one key (one varied
// setting, no builds), the column is headed KEY and holds the values.
std::string shared_key(const std::vector<cell_summary>& cells) {
  std::string key;
  for (const cell_summary& cell : cells) {
    const std::size_t equals = cell.config.find('=');
    if (equals == std::string::npos ||
        cell.config.find(' ') != std::string::npos) {
      return "";
    }
    const std::string own = cell.config.substr(0, equals);
    if (!key.empty() && own != key) return "";
    key = own;
  }
  return key;
}

// The compact table's speedup and entry-cost columns, those some cell has,
// with their intervals as the level leaves them.
void add_figure_columns(const figures_shown& figures, detail level,
                        bool compared, std::vector<cell_column>& columns) {
  if (figures.speedup) {
    columns.push_back({"speedup",
                       [level](shown c) -> std::string {
                         if (c.program == serial_kernel_program) {
                           return "reference";
                         }
                         if (!c.speedup) return "-";
                         return figure_with_interval(
                             *c.speedup, c.speedup_ci95, "×",
                             level >= detail::no_speedup_interval);
                       },
                       [](shown c) { return c.speedup; }});
  }
  if (figures.entry_cost) {
    columns.push_back({entry_cost_head,
                       [level](shown c) -> std::string {
                         if (!c.lock_cost_ns) return "";
                         return figure_with_interval(
                             *c.lock_cost_ns, c.lock_cost_ci95, "",
                             level >= detail::no_cost_interval);
                       },
                       [](shown c) { return c.lock_cost_ns; }, false, true,
                       compared ? "-" : ""});
  }
}

// The compact table's first note: what its median, speedup and brackets
// are, as far as it shows them.
std::string compact_legend(const figures_shown& figures, bool compared) {
  std::vector<std::string> legend{
      "median: the kernel's own time, ± the half-width of its 95% interval, "
      "or the interval (low–high) when one side is over twice the other"};
  if (figures.speedup) legend.emplace_back("speedup: over pi_serial_plain");
  if (figures.speedup || figures.entry_cost || compared) {
    legend.emplace_back("every (low–high) is a 95% interval");
  }
  return fmt::format("{}.", fmt::join(legend, "; "));
}

text_table compact_at(const sweep_results& results, detail level) {
  const table_scope scope = scope_of(results);
  const std::string key = scope.several && !results.merged
                              ? shared_key(results.cells)
                              : std::string();
  std::vector<cell_column> columns = naming_columns(
      scope, key.empty() ? group_column(results) : printable(key),
      key.empty() ? 0 : key.size() + 1);
  columns.push_back({"median", median_text, [](shown c) {
                       return std::optional<double>(c.kernel.median);
                     }});
  const figures_shown figures = figures_of(results.cells);
  add_figure_columns(figures, level, scope.compared, columns);
  if (scope.compared) {
    columns.push_back(ratio_column(
        "vs ref", scope.reference, [level](const cell_comparison& compared) {
          return figure_with_interval(*compared.ratio, compared.ratio_ci95, "×",
                                      level >= detail::no_ratio_interval);
        }));
    columns.push_back({"verdict",
                       [&](shown c) -> std::string {
                         if (c.config == scope.reference ||
                             !c.against_reference) {
                           return "";
                         }
                         return verdict_text(*c.against_reference);
                       },
                       nullptr, true, true, ""});
  }
  text_table table = cell_table(results.cells, columns);
  // Which footnotes the rows need.
  const auto any_row = [&](bool (*test)(shown)) {
    return std::any_of(table.row_cells.begin(), table.row_cells.end(),
                       [&](const cell_summary* cell) { return test(*cell); });
  };
  table.notes.push_back(compact_legend(figures, scope.compared));
  if (figures.entry_cost) table.notes.push_back(entry_cost_note);
  if (any_row([](shown cell) {
        return cell.precision_reached && !*cell.precision_reached;
      })) {
    table.notes.push_back("* " + unreached_note);
  }
  if (any_row([](shown cell) { return cell.left_out > 0; })) {
    table.notes.emplace_back(
        "! some of the cell's runs failed and are left out of its figures "
        "(--wide shows how many).");
  }
  if (any_row([](shown cell) {
        return cell.kernel.count > 0 && !cell.median_ci95;
      })) {
    table.notes.emplace_back("no CI: fewer than 6 valid runs.");
  }
  if (scope.compared) add_ratio_notes(table, "vs ref", scope.reference);
  return table;
}

// The widest line of the table's rows, its notes aside.
std::size_t widest_line(text_table table) {
  table.notes.clear();
  const std::string text = render_aligned(table);
  std::size_t widest = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    widest = std::max(widest, display_width(text.substr(start, end - start)));
    start = end + 1;
  }
  return widest;
}

}  // namespace

std::size_t table_width_limit() { return stdout_columns(widest_table); }

text_table summary_table(const sweep_results& results) {
  const std::vector<cell_summary>& cells = results.cells;
  const table_scope scope = scope_of(results);
  const bool precision = std::any_of(
      cells.begin(), cells.end(),
      [](shown cell) { return cell.precision_reached.has_value(); });
  std::vector<cell_column> columns =
      naming_columns(scope, group_column(results), 0);
  const std::vector<cell_column> figures = {
      {"runs", runs_column_text, nullptr, false, false},
      number_column("median ms", [](shown c) { return c.kernel.median; }),
      {"95% CI ms", median_interval_text},
      {"CI ±", half_width_text},
      number_column("min ms", [](shown c) { return c.kernel.min; }),
      number_column("max ms", [](shown c) { return c.kernel.max; }),
      number_column("IQR ms", [](shown c) { return c.kernel.iqr(); }),
      number_column("process ms", [](shown c) { return c.process.median; }),
      number_column(
          "CPU/wall", [](shown c) { return c.cpu_per_wall; }, fixed<2>),
      figure_column("speedup", &cell_summary::speedup,
                    &cell_summary::speedup_ci95, fixed<2>),
      figure_column("efficiency", &cell_summary::efficiency,
                    &cell_summary::efficiency_ci95, fixed<2>),
      number_column(
          "ns/term", [](shown c) { return c.ns_per_term(); }, fixed<2>),
      figure_column(entry_cost_head, &cell_summary::lock_cost_ns,
                    &cell_summary::lock_cost_ci95, fixed<1>),
  };
  const figures_shown present = figures_of(cells);
  const auto absent = [&](const cell_column& column) {
    return (!present.speedup &&
            (column.head == "speedup" || column.head == "efficiency")) ||
           (!present.entry_cost && column.head == entry_cost_head);
  };
  std::remove_copy_if(figures.begin(), figures.end(),
                      std::back_inserter(columns), absent);
  const std::string ratio_head = "time vs " + printable(scope.reference);
  if (scope.compared) {
    columns.push_back(ratio_column(
        ratio_head, scope.reference, [](const cell_comparison& compared) {
          return with_interval(compared.ratio, compared.ratio_ci95, fixed<3>) +
                 " " + verdict_text(compared);
        }));
  }
  columns.push_back(number_column(
      "pi error", [](shown c) { return c.max_error; },
      [](double error) { return fmt::format("{:.1e}", error); }));
  columns.push_back({"result", [](shown c) { return results_text(c.results); },
                     nullptr, true});
  text_table table = cell_table(cells, columns);
  std::vector<std::string> bracketed;
  if (present.speedup) bracketed = {"speedup", "efficiency"};
  if (present.entry_cost) bracketed.push_back(entry_cost_head);
  std::string interval_heads = fmt::format("{}", fmt::join(bracketed, ", "));
  if (bracketed.size() > 1) {
    interval_heads.replace(interval_heads.rfind(", "), 2, " and ");
  }
  table.notes.push_back(
      "95% CI: the median's interval; CI ±: its half-width over the median" +
      (bracketed.empty()
           ? std::string(".")
           : "; " + interval_heads + " show theirs in brackets."));
  table.notes.push_back(intervals_note);
  if (present.entry_cost) table.notes.push_back(entry_cost_note);
  if (precision) table.notes.push_back(unreached_note);
  if (scope.compared) add_ratio_notes(table, ratio_head, scope.reference);
  table.notes.emplace_back(
      "CPU/wall: cores kept busy, the whole process's user + system time over "
      "its wall time, from the kernel's accounting (wait4).");
  return table;
}

text_table compact_table(const sweep_results& results, std::size_t width) {
  text_table table;
  for (const detail level :
       {detail::all, detail::no_speedup_interval, detail::no_cost_interval,
        detail::no_ratio_interval}) {
    table = compact_at(results, level);
    if (widest_line(table) <= width) break;
  }
  return table;
}

}  // namespace pi_compare
