// Building the summary table and rendering it.
#include "writing/table.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/printable_text.hpp"
#include "base/wrapped_text.hpp"
#include "stats/intervals.hpp"
#include "writing/run_conditions_text.hpp"
#include "writing/verdict_words.hpp"

namespace pi_compare {
namespace {

std::string milliseconds(double seconds) {
  return fmt::format("{:.3f}", seconds * 1e3);
}

std::string results_text(const std::vector<std::string>& results) {
  if (results.empty()) return "-";
  if (results.size() == 1) return printable(results.front());
  return fmt::format("{} (+{} more)", printable(results.front()),
                     results.size() - 1);
}

// The runs a cell's figures come from, and beside them how many counted
// runs failed and were left out.
std::string runs_text(const cell_summary& cell) {
  return runs_column_text(cell);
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

// The team asked for, or the team that ran when the environment changed it.
std::string threads_text(const cell_summary& cell) {
  const std::vector<int>& ran = cell.teams_ran;
  if (ran.empty() || (ran.size() == 1 && ran.front() == cell.team)) {
    return std::to_string(cell.team);
  }
  if (ran.size() == 1) {
    return fmt::format("{} (asked {})", ran.front(), cell.team);
  }
  return fmt::format("{} (ran {}-{})", cell.team, ran.front(), ran.back());
}

// A figure with its interval: "1.96 (1.94-1.98)".
std::string with_interval(const std::optional<double>& value,
                          const std::optional<interval>& bounds,
                          const char* format) {
  if (!value) return "-";
  std::string text = fmt::format(fmt::runtime(format), *value);
  if (bounds) {
    text +=
        fmt::format(" ({}-{})", fmt::format(fmt::runtime(format), bounds->low),
                    fmt::format(fmt::runtime(format), bounds->high));
  }
  return text;
}

std::string median_interval_text(const cell_summary& cell) {
  if (!cell.median_ci95) return "none (<6 runs)";
  return milliseconds(cell.median_ci95->low) + "-" +
         milliseconds(cell.median_ci95->high);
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
  return with_interval(compared.ratio, compared.ratio_ci95, "{:.3f}") + " " +
         verdict_text(compared.verdict, compared.detectable);
}

bool several_configurations(const std::vector<cell_summary>& cells) {
  return std::any_of(cells.begin(), cells.end(), [&](const cell_summary& cell) {
    return cell.config != cells.front().config;
  });
}

// Names read left to right, numbers line up on the right.
bool is_left(const text_table& table, std::size_t column) {
  return column < table.left_columns ||
         column + table.trailing_left >= table.header.size();
}

}  // namespace

text_table summary_table(const std::vector<cell_summary>& cells,
                         const std::string& group, bool with_reference) {
  text_table table;
  const bool several = several_configurations(cells);
  const bool compared = several && with_reference;
  const std::string reference = cells.empty() ? "" : cells.front().config;
  const bool precision =
      std::any_of(cells.begin(), cells.end(), [](const cell_summary& cell) {
        return cell.precision_reached.has_value();
      });
  table.header = {
      "program",    "threads", "runs",    "median ms",  "95% CI ms", "CI ±",
      "min ms",     "max ms",  "IQR ms",  "process ms", "CPU/wall",  "speedup",
      "efficiency", "ns/term", "ns/lock", "pi error",   "result"};
  if (compared) {
    table.header.insert(table.header.end() - 2,
                        "time vs " + printable(reference));
  }
  if (several) {
    table.left_columns = 2;
    table.header.insert(table.header.begin(), group);
  }
  for (const cell_summary& cell : cells) {
    std::vector<std::string> row;
    if (cell.kernel.count == 0) {
      row = {printable(cell.program), threads_text(cell), runs_text(cell)};
      row.resize(table.header.size() - (several ? 1 : 0), "-");
    } else {
      row = {
          printable(cell.program),
          threads_text(cell),
          runs_text(cell),
          milliseconds(cell.kernel.median),
          median_interval_text(cell),
          half_width_text(cell),
          milliseconds(cell.kernel.min),
          milliseconds(cell.kernel.max),
          milliseconds(cell.kernel.iqr()),
          milliseconds(cell.process.median),
          fmt::format("{:.2f}", cell.cpu_per_wall),
          with_interval(cell.speedup, cell.speedup_ci95, "{:.2f}"),
          with_interval(cell.efficiency, cell.efficiency_ci95, "{:.2f}"),
          fmt::format("{:.2f}", cell.ns_per_term()),
          with_interval(cell.lock_cost_ns, cell.lock_cost_ci95, "{:.1f}"),
          fmt::format("{:.1e}", cell.max_error),
          results_text(cell.results),
      };
      if (compared) {
        row.insert(row.end() - 2, ratio_text(cell, cell.config == reference));
      }
    }
    if (several) row.insert(row.begin(), printable(cell.config));
    table.rows.push_back(std::move(row));
  }
  table.notes.emplace_back(
      "95% CI: the median's interval from order statistics (exact whatever "
      "the distribution; a cell with fewer than 6 runs has none); CI ± is its "
      "half-width over the median. Speedup, efficiency and ns/lock show theirs "
      "in brackets, from a bootstrap over the raw runs.");
  if (precision) {
    table.notes.emplace_back(
        "not reached: the cell stopped at --max-runs, --max-cell-seconds or "
        "the --budget before its median's interval was as narrow as "
        "--precision asks; beside it, about how many more runs (and their "
        "seconds) would get it there, forecast from its runs so far.");
  }
  if (compared) {
    table.notes.emplace_back(verdict_note(
        "time vs " + printable(reference) +
        ": the cell's median time over the reference configuration's same "
        "cell, with its bootstrap 95% interval and verdict. Verdicts"));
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
      const bool left = is_left(table, k);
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
    text += is_left(table, k) ? "---|" : "---:|";
  }
  text += "\n";
  for (const auto& row : table.rows) text += line(row);
  for (const std::string& note : table.notes) text += "\n" + note + "\n";
  return text;
}

}  // namespace pi_compare
