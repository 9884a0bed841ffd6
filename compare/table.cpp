// Building the summary table and rendering it.
#include "table.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "printable_text.hpp"

namespace pi_compare {
namespace {

std::string milliseconds(double seconds) {
  return fmt::format("{:.3f}", seconds * 1e3);
}

// The format arrives as a plain pointer, which fmt cannot check while compiling, hence
// fmt::runtime. It must therefore suit a double, or the call throws when a value is present.
std::string optional_number(const std::optional<double>& value,
                            const char* format) {
  return value ? fmt::format(fmt::runtime(format), *value) : "-";
}

// Shows only the first distinct result and counts the others: three distinct results print as the
// first followed by "(+2 more)".
std::string results_text(const std::vector<std::string>& results) {
  if (results.empty()) return "-";
  if (results.size() == 1) return printable(results.front());
  return fmt::format("{} (+{} more)", printable(results.front()),
                     results.size() - 1);
}

// The runs a cell's figures come from, and beside them how many counted
// runs failed and were left out.
std::string runs_text(const cell_summary& cell) {
  if (cell.left_out == 0) return std::to_string(cell.kernel.count);
  return fmt::format("{} ({} left out)", cell.kernel.count, cell.left_out);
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
  // With no team size recorded there is nothing to contradict the request, so the team asked for
  // stands alone.
  if (ran.empty() || (ran.size() == 1 && ran.front() == cell.team)) {
    return std::to_string(cell.team);
  }
  if (ran.size() == 1) {
    return fmt::format("{} (asked {})", ran.front(), cell.team);
  }
  // The ends are the smallest and largest sizes because summarize_cell sorts teams_ran. Asked for
  // 8, runs of 4 and 6 give "8 (ran 4-6)", while runs of 4 alone give "4 (asked 8)" above.
  return fmt::format("{} (ran {}-{})", cell.team, ran.front(), ran.back());
}

}  // namespace

text_table summary_table(const std::vector<cell_summary>& cells) {
  text_table table;
  // Both kinds of row below must keep these fifteen columns in this order, as the renderers match
  // cells to titles by position alone.
  table.header = {"program",    "threads", "runs",       "median ms", "min ms",
                  "max ms",     "IQR ms",  "process ms", "CPU/wall",  "speedup",
                  "efficiency", "ns/term", "ns/lock",    "pi error",  "result"};
  for (const cell_summary& cell : cells) {
    // Without a valid run the statistics are all zero, and dashes keep those zeros from reading as
    // measured times. The runs column still tells how many were left out.
    if (cell.kernel.count == 0) {
      table.rows.push_back({printable(cell.program), threads_text(cell),
                            runs_text(cell), "-", "-", "-", "-", "-", "-", "-",
                            "-", "-", "-", "-", "-"});
      continue;
    }
    table.rows.push_back({
        printable(cell.program),
        threads_text(cell),
        runs_text(cell),
        milliseconds(cell.kernel.median),
        milliseconds(cell.kernel.min),
        milliseconds(cell.kernel.max),
        milliseconds(cell.kernel.iqr()),
        milliseconds(cell.process.median),
        fmt::format("{:.2f}", cell.cpu_per_wall),
        optional_number(cell.speedup, "{:.2f}"),
        optional_number(cell.efficiency, "{:.2f}"),
        fmt::format("{:.2f}", cell.ns_per_term()),
        optional_number(cell.lock_cost_ns, "{:.1f}"),
        fmt::format("{:.1e}", cell.max_error),
        results_text(cell.results),
    });
  }
  table.notes.emplace_back(
      "CPU/wall: cores kept busy, the whole process's user + system time over "
      "its wall time, from the kernel's accounting (wait4).");
  return table;
}

// Works in two passes: the widest cell of each column is found first, then every line is padded to
// it. Widths are display columns rather than bytes, so text with multi-byte characters still lines
// up.
std::string render_aligned(const text_table& table) {
  std::vector<std::size_t> widths;
  for (const std::string& title : table.header) {
    widths.push_back(display_width(title));
  }
  for (const auto& row : table.rows) {
    // A row may be shorter than the header but not longer, since widths has one entry per title.
    for (std::size_t k = 0; k < row.size(); ++k) {
      widths[k] = std::max(widths[k], display_width(row[k]));
    }
  }
  // Names and results read left to right, numbers line up on the right.
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const bool left = k == 0 || k + 1 == cells.size();
      // The subtraction cannot wrap, because widths already took in every title and cell. A cell 6
      // columns wide in a column of 9 gets 3 blanks.
      const std::string padding(widths[k] - display_width(cells[k]), ' ');
      text += k == 0 ? "" : "  ";
      text += left ? cells[k] + padding : padding + cells[k];
    }
    // Drops the padding after the left-aligned last column. On a line of blanks alone the search
    // returns npos, and adding 1 wraps to 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text + "\n";
  };
  std::string text = line(table.header);
  for (const auto& row : table.rows) text += line(row);
  for (const std::string& note : table.notes) text += "\n" + note + "\n";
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
  // The added bar opens the separator row, which Markdown needs between the header and the body.
  std::string text = line(table.header) + "|";
  for (std::size_t k = 0; k < table.header.size(); ++k) {
    // "---:" aligns a column to the right; the first and last keep the default, matching the sides
    // render_aligned uses.
    text += k == 0 || k + 1 == table.header.size() ? "---|" : "---:|";
  }
  text += "\n";
  for (const auto& row : table.rows) text += line(row);
  // The blank line ahead of each note ends the table, so the note is not read as another row.
  for (const std::string& note : table.notes) text += "\n" + note + "\n";
  return text;
}

}  // namespace pi_compare
