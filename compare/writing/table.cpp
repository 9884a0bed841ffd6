// Building the summary table and rendering it.
#include "writing/table.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/printable_text.hpp"
#include "model/figure_names.hpp"
#include "model/programs.hpp"
#include "stats/intervals.hpp"
#include "writing/figure_text.hpp"
#include "writing/run_conditions_text.hpp"
#include "writing/shown_cells.hpp"
#include "writing/verdict_words.hpp"

namespace pi_compare {
namespace {

std::string results_text(const std::vector<std::string>& results) {
  if (results.empty()) return "-";
  if (results.size() == 1) return printable(results.front());
  return fmt::format("{} (+{} more)", printable(results.front()),
                     results.size() - 1);
}

// A bar inside a cell would end it early.
std::string markdown_cell(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// A figure with its interval: "1.96 (1.94–1.98)".
std::string with_interval(const std::optional<double>& value,
                          const std::optional<interval>& bounds,
                          figure_format format) {
  return value ? figure_with_interval(*value, bounds, "", false, format) : "-";
}

// A column of one number every cell with runs has, in milliseconds unless
// told.
cell_column number_column(std::string head,
                          double (*number)(const cell_summary&),
                          figure_format format = milliseconds) {
  return {std::move(head),
          [=](const cell_summary& cell) { return format(number(cell)); },
          [=](const cell_summary& cell) {
            return std::optional<double>(number(cell));
          }};
}

// A column of one of a cell's figures with its interval, "-" without one.
cell_column figure_column(std::string head,
                          std::optional<double> cell_summary::*value,
                          std::optional<interval> cell_summary::*bounds,
                          figure_format format) {
  return {std::move(head),
          [=](const cell_summary& cell) {
            return with_interval(cell.*value, cell.*bounds, format);
          },
          [=](const cell_summary& cell) { return cell.*value; }};
}

std::string median_interval_text(const cell_summary& cell) {
  if (!cell.median_ci95) return "none (<6 runs)";
  return interval_text(*cell.median_ci95, milliseconds);
}

// About what a cell short of --precision would still need: ": ~40 more
// runs, ~12 s".
std::string still_needed(const cell_summary& cell) {
  if (!cell.more_runs_needed || !cell.more_seconds_needed) return "";
  const double seconds = *cell.more_seconds_needed;
  return fmt::format(": ~{} more runs, ~{} s", *cell.more_runs_needed,
                     seconds < 10.0 ? fmt::format("{:.1f}", seconds)
                                    : fmt::format("{:.0f}", seconds));
}

// The interval's half-width beside the median, and whether --precision
// was reached.
std::string half_width_text(const cell_summary& cell) {
  if (!cell.median_ci95) return "-";
  std::string text = fmt::format(
      "{:.1f}%",
      relative_half_width(*cell.median_ci95, cell.kernel.median) * 100.0);
  if (cell.precision_reached && !*cell.precision_reached) {
    text += " (not reached" + still_needed(cell) + ")";
  }
  return text;
}

std::string ratio_text(const cell_summary& cell, bool reference) {
  if (reference) return "reference";
  if (!cell.against_reference) return "-";
  const cell_comparison& compared = *cell.against_reference;
  return with_interval(compared.ratio, compared.ratio_ci95, fixed<3>) + " " +
         verdict_text(compared.verdict, compared.detectable);
}

}  // namespace

std::optional<double> team_value(const cell_summary& cell) {
  return cell.team_that_ran();
}

std::optional<double> median_value(const cell_summary& cell) {
  return cell.kernel.median;
}

text_table cell_table(const std::vector<cell_summary>& cells,
                      const std::vector<cell_column>& columns) {
  text_table table;
  for (const cell_column& column : columns) table.header.push_back(column.head);
  while (table.left_columns < columns.size() &&
         columns[table.left_columns].words) {
    ++table.left_columns;
  }
  table.trailing_left = 0;
  while (table.trailing_left < columns.size() &&
         columns[columns.size() - 1 - table.trailing_left].words) {
    ++table.trailing_left;
  }
  for (const cell_summary* shown : shown_cells(cells)) {
    const cell_summary& cell = *shown;
    std::vector<std::string> row;
    std::vector<std::optional<double>> values;
    for (const cell_column& column : columns) {
      const bool shows = cell.kernel.count > 0 || !column.needs_runs;
      row.push_back(shows ? column.text(cell) : column.without_runs);
      values.push_back(shows && column.value ? column.value(cell)
                                             : std::nullopt);
    }
    table.rows.push_back(std::move(row));
    table.values.push_back(std::move(values));
    table.row_cells.push_back(&cell);
  }
  return table;
}

text_table summary_table(const std::vector<cell_summary>& cells,
                         const std::string& group, bool with_reference) {
  const bool several = several_configurations(cells);
  const bool compared = several && with_reference;
  const std::string reference = reference_config(cells);
  const bool precision =
      std::any_of(cells.begin(), cells.end(), [](const cell_summary& cell) {
        return cell.precision_reached.has_value();
      });
  using shown = const cell_summary&;
  std::vector<cell_column> columns = {
      {"program", [](shown c) { return printable(c.program); }, nullptr, true,
       false},
      {"threads", threads_text, team_value, false, false},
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
      number_column(
          "pi error", [](shown c) { return c.max_error; },
          [](double error) { return fmt::format("{:.1e}", error); }),
      {"result", [](shown c) { return results_text(c.results); }, nullptr,
       true},
  };
  if (compared) {
    columns.insert(columns.end() - 2,
                   {"time vs " + printable(reference),
                    [reference](const cell_summary& c) {
                      return ratio_text(c, c.config == reference);
                    },
                    [](const cell_summary& c) {
                      return c.against_reference ? c.against_reference->ratio
                                                 : std::nullopt;
                    }});
  }
  if (several) {
    columns.insert(
        columns.begin(),
        {group, [](const cell_summary& c) { return printable(c.config); },
         nullptr, true, false});
  }
  text_table table = cell_table(cells, columns);
  table.notes.push_back(
      "95% CI: the median's interval; CI ±: its half-width over the median; "
      "speedup, efficiency and " +
      entry_cost_head + " show theirs in brackets.");
  table.notes.push_back(intervals_note);
  table.notes.push_back(entry_cost_note);
  if (precision) {
    table.notes.push_back(unreached_note);
  }
  if (compared) {
    table.notes.push_back(
        ratio_note("time vs " + printable(reference), printable(reference)));
    table.notes.push_back(verdicts_note);
  }
  table.notes.emplace_back(
      "CPU/wall: cores kept busy, the whole process's user + system time over "
      "its wall time, from the kernel's accounting (wait4).");
  return table;
}

std::string render_aligned(const text_table& table, std::size_t width) {
  std::vector<std::size_t> widths;
  for (const std::string& title : table.header) {
    widths.push_back(display_width(title));
  }
  for (const auto& row : table.rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      widths[k] = std::max(widths[k], display_width(row[k]));
    }
  }
  // Names and results read left to right, numbers line up on the right.
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const bool left = table.left_aligned(k);
      const std::string padding(widths[k] - display_width(cells[k]), ' ');
      text += k == 0 ? "" : "  ";
      text += left ? cells[k] + padding : padding + cells[k];
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text + "\n";
  };
  std::string text = line(table.header);
  for (const auto& row : table.rows) text += line(row);
  for (const std::string& note : table.notes) {
    text += "\n" +
            (width == std::string::npos ? note + "\n" : wrapped(note, width));
  }
  return text;
}

std::string render_markdown(const text_table& table) {
  auto line = [](const std::vector<std::string>& cells) {
    std::string text = "|";
    for (const std::string& cell : cells) {
      text += " " + markdown_cell(cell) + " |";
    }
    return text + "\n";
  };
  std::string text = line(table.header) + "|";
  for (std::size_t k = 0; k < table.header.size(); ++k) {
    text += table.left_aligned(k) ? "---|" : "---:|";
  }
  text += "\n";
  for (const auto& row : table.rows) text += line(row);
  for (const std::string& note : table.notes) text += "\n" + note + "\n";
  return text;
}

}  // namespace pi_compare
