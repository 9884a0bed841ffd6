// Building the compact table and fitting it to a width.
#include "writing/compact_table.hpp"

#include <algorithm>

#include "analysing/summary.hpp"
#include "base/printable_text.hpp"
#include "base/terminal.hpp"
#include "model/programs.hpp"
#include "writing/figure_text.hpp"
#include "writing/verdict_words.hpp"

namespace pi_compare {
namespace {

constexpr std::size_t widest_table = 100;

// What may go to fit: each level drops one more interval.
enum class detail {
  all,
  no_speedup_interval,
  no_cost_interval,
  no_ratio_interval
};

bool several_configurations(const std::vector<cell_summary>& cells) {
  return std::any_of(cells.begin(), cells.end(), [&](const cell_summary& cell) {
    return cell.config != cells.front().config;
  });
}

std::string threads_text(const cell_summary& cell) {
  if (cell.program == serial_kernel_program) return "-";
  const int ran = cell.team_that_ran();
  return ran == cell.team ? std::to_string(ran)
                          : std::to_string(ran) + " (asked " +
                                std::to_string(cell.team) + ")";
}

std::string speedup_text(const cell_summary& cell, detail level) {
  if (cell.program == serial_kernel_program) return "reference";
  if (!cell.speedup) return "-";
  return figure_with_interval(*cell.speedup, cell.speedup_ci95, "×",
                              level >= detail::no_speedup_interval);
}

std::string cost_text(const cell_summary& cell, detail level) {
  if (!cell.lock_cost_ns) return "";
  return figure_with_interval(*cell.lock_cost_ns, cell.lock_cost_ci95, " ns",
                              level >= detail::no_cost_interval);
}

std::string ratio_text(const cell_summary& cell, bool reference, detail level) {
  if (reference) return "reference";
  if (!cell.against_reference) return "-";
  const cell_comparison& compared = *cell.against_reference;
  return figure_with_interval(*compared.ratio, compared.ratio_ci95, "×",
                              level >= detail::no_ratio_interval);
}

// Whether the serial kernel's cell is one already shown: it runs at every
// team size, but its team changes nothing.
bool repeats_serial_kernel(const cell_summary& cell,
                           const std::vector<cell_summary>& cells) {
  if (cell.program != serial_kernel_program) return false;
  return std::any_of(cells.begin(), cells.end(),
                     [&](const cell_summary& other) {
                       return &other < &cell && other.program == cell.program &&
                              other.config == cell.config;
                     });
}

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

// Which footnotes the table needs.
struct footnotes {
  bool unreached = false;
  bool left_out = false;
  bool no_interval = false;
};

// One cell's row; reference is the reference configuration's label when
// the table has several configurations, whose labels lose key_length
// leading characters (their shared KEY=), and compared whether it sets
// them beside the reference.
std::vector<std::string> compact_row(const cell_summary& cell,
                                     const std::string* reference,
                                     bool compared, std::size_t key_length,
                                     detail level, std::size_t columns) {
  std::vector<std::string> row;
  if (reference != nullptr) {
    row.push_back(printable(cell.config.substr(key_length)));
  }
  row.push_back(printable(cell.program));
  row.push_back(threads_text(cell));
  if (cell.kernel.count == 0) {
    row.resize(columns, "-");
    row.back() = "";
    return row;
  }
  row.push_back(median_text(cell));
  row.push_back(speedup_text(cell, level));
  row.push_back(cost_text(cell, level));
  if (reference != nullptr && compared) {
    const bool is_reference = cell.config == *reference;
    row.push_back(ratio_text(cell, is_reference, level));
    row.emplace_back(is_reference ? "" : cell_verdict_text(cell));
  }
  return row;
}

// "sweep" for saved sweeps shown together, the shared key, or "config".
std::string group_heading(const sweep_results& results,
                          const std::string& key) {
  if (results.merged) return "sweep";
  return key.empty() ? "config" : printable(key);
}

text_table build(const sweep_results& results, detail level) {
  const std::vector<cell_summary>& cells = results.cells;
  const bool several = several_configurations(cells);
  const bool compared = several && compares_with_reference(results);
  const std::string reference = cells.empty() ? "" : cells.front().config;
  text_table table;
  table.header = {"program", "threads", "median", "speedup", "per entry"};
  const std::string key =
      several && !results.merged ? shared_key(cells) : std::string();
  if (several) {
    table.header.insert(table.header.begin(), group_heading(results, key));
  }
  if (compared) {
    table.header.emplace_back("vs ref");
    table.header.emplace_back("verdict");
  }
  table.left_columns = several ? 2 : 1;
  table.trailing_left = compared ? 1 : 0;
  const std::size_t key_length = key.empty() ? 0 : key.size() + 1;
  footnotes marks;
  for (const cell_summary& cell : cells) {
    if (repeats_serial_kernel(cell, cells)) continue;
    table.rows.push_back(compact_row(cell, several ? &reference : nullptr,
                                     compared, key_length, level,
                                     table.header.size()));
    marks.unreached =
        marks.unreached || (cell.precision_reached && !*cell.precision_reached);
    marks.left_out = marks.left_out || cell.left_out > 0;
    marks.no_interval =
        marks.no_interval || (cell.kernel.count > 0 && !cell.median_ci95);
  }
  const bool unreached = marks.unreached;
  const bool left_out = marks.left_out;
  const bool no_interval = marks.no_interval;
  table.notes.emplace_back(
      "median: the kernel's own time, ± the half-width of its 95% interval; "
      "speedup: over pi_serial_plain; per entry: the cost of one critical "
      "entry (pi_locked_terms - pi_partial_sums, per term); every "
      "(low-high) is a 95% interval.");
  if (unreached) {
    table.notes.emplace_back(
        "* short of --precision (not reached): the cell stopped at a cap or "
        "the budget ran out first; --wide and the JSON say about how many "
        "more runs and seconds it needs.");
  }
  if (left_out) {
    table.notes.emplace_back(
        "! some of the cell's runs failed and are left out of its figures "
        "(--wide shows how many).");
  }
  if (no_interval) {
    table.notes.emplace_back("no CI: fewer than 6 valid runs.");
  }
  if (compared) {
    table.notes.emplace_back(
        "vs ref: the median over the same cell of the reference, " +
        printable(reference) +
        "; slower or faster only when its interval excludes 1.");
  }
  return table;
}

std::size_t widest_line(const text_table& table) {
  std::size_t widest = 0;
  const std::string text = render_aligned(
      {table.header, table.rows, {}, table.left_columns, table.trailing_left});
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    widest = std::max(widest, display_width(text.substr(start, end - start)));
    start = end + 1;
  }
  return widest;
}

}  // namespace

bool compares_with_reference(const sweep_results& results) {
  return !results.merged || results.baselines.empty() ||
         std::any_of(results.cells.begin(), results.cells.end(),
                     [](const cell_summary& cell) {
                       return cell.against_reference.has_value();
                     });
}

std::size_t table_width_limit() { return stdout_columns(widest_table); }

text_table compact_table(const sweep_results& results, std::size_t width) {
  text_table table;
  for (const detail level :
       {detail::all, detail::no_speedup_interval, detail::no_cost_interval,
        detail::no_ratio_interval}) {
    table = build(results, level);
    if (widest_line(table) <= width) break;
  }
  return table;
}

}  // namespace pi_compare
