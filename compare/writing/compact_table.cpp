// Building the compact table and fitting it to a width.
#include "writing/compact_table.hpp"

#include <algorithm>

#include "analysing/summary.hpp"
#include "base/printable_text.hpp"
#include "model/figure_names.hpp"
#include "model/programs.hpp"
#include "writing/figure_text.hpp"
#include "writing/shown_cells.hpp"
#include "writing/verdict_words.hpp"

namespace pi_compare {
namespace {

constexpr std::size_t widest_table = 100;

// What may go to fit: each level drops one more interval.
enum class detail {
  // The order carries meaning: the text functions compare levels with >=, so a later level also
  // drops what the earlier ones did. A new level belongs at its place in the order of dropping.
  all,
  no_speedup_interval,
  no_cost_interval,
  no_ratio_interval
};

// The serial kernel is tested first, so it reads "reference" even if its cell holds a speedup.
// Other cells without one read "-".
std::string speedup_text(const cell_summary& cell, detail level) {
  if (cell.program == serial_kernel_program) return "reference";
  if (!cell.speedup) return "-";
  return figure_with_interval(*cell.speedup, cell.speedup_ci95, "×",
                              level >= detail::no_speedup_interval);
}

std::string cost_text(const cell_summary& cell, detail level) {
  if (!cell.lock_cost_ns) return "";
  return figure_with_interval(*cell.lock_cost_ns, cell.lock_cost_ci95, "",
                              level >= detail::no_cost_interval);
}

// The caller decides which cell is the reference. A cell that has against_reference must also have
// its ratio, which is read without a test.
std::string ratio_text(const cell_summary& cell, bool reference, detail level) {
  if (reference) return "reference";
  if (!cell.against_reference) return "-";
  const cell_comparison& compared = *cell.against_reference;
  return figure_with_interval(*compared.ratio, compared.ratio_ci95, "×",
                              level >= detail::no_ratio_interval);
}

// When every configuration's label is KEY=VALUE of one key (one varied
// setting, no builds), the column is headed KEY and holds the values.
std::string shared_key(const std::vector<cell_summary>& cells) {
  // Labels "A=1" and "A=2" give "A". One label without "=", one with a space (as in "A=1 B=2") or
  // one with another key makes the result empty, and the labels are then shown whole.
  std::string key;
  for (const cell_summary& cell : cells) {
    // The first "=" ends the key, so a value may hold more of them: "A=b=c" has the key "A".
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

// "sweep" for saved sweeps shown together, the shared key, or "config".
std::string group_heading(const sweep_results& results,
                          const std::string& key) {
  // Merged results take this heading whatever the key; build does not look for a shared key in
  // them either.
  if (results.merged) return "sweep";
  return key.empty() ? "config" : printable(key);
}

// Lays out the columns for one level of detail, has cell_table fill the rows, then adds the
// footnotes those rows call for. It starts afresh on each call, so compact_table can try one level
// after another.
text_table build(const sweep_results& results, detail level) {
  const std::vector<cell_summary>& cells = results.cells;
  const bool several = several_configurations(cells);
  const bool compared = several && compares_with_reference(results);
  const std::string reference = reference_config(cells);
  const std::string key =
      several && !results.merged ? shared_key(cells) : std::string();
  // A configuration's label loses the KEY= every label shares.
  const std::size_t key_length = key.empty() ? 0 : key.size() + 1;
  std::vector<cell_column> columns = {
      {"program", [](const cell_summary& c) { return printable(c.program); },
       nullptr, true, false},
      {"threads", threads_text, team_value, false, false},
      {"median", median_text, median_value},
      {"speedup",
       [level](const cell_summary& c) { return speedup_text(c, level); },
       [](const cell_summary& c) { return c.speedup; }},
      {entry_cost_head,
       [level](const cell_summary& c) { return cost_text(c, level); },
       [](const cell_summary& c) { return c.lock_cost_ns; }, false, true,
       compared ? "-" : ""},
  };
  if (several) {
    // With the key "A" key_length is 2, and "A=4" is shown as "4". The substr cannot start past
    // the end, because a key is found only when every label begins with it and "=".
    columns.insert(columns.begin(),
                   {group_heading(results, key),
                    [key_length](const cell_summary& c) {
                      return printable(c.config.substr(key_length));
                    },
                    nullptr, true, false});
  }
  if (compared) {
    // These functions capture reference and level by reference, so columns must not outlive this
    // call.
    columns.push_back({"vs ref",
                       [&](const cell_summary& c) {
                         return ratio_text(c, c.config == reference, level);
                       },
                       [](const cell_summary& c) {
                         return c.against_reference ? c.against_reference->ratio
                                                    : std::nullopt;
                       }});
    columns.push_back({"verdict",
                       [&](const cell_summary& c) {
                         return c.config == reference ? ""
                                                      : cell_verdict_text(c);
                       },
                       nullptr, true, true, ""});
  }
  text_table table = cell_table(cells, columns);
  // Which footnotes the rows need.
  const auto any_row = [&](bool (*test)(const cell_summary&)) {
    // Looks at the cells behind the rows rather than at all cells, so a cell that got no row
    // brings in no footnote.
    return std::any_of(table.row_cells.begin(), table.row_cells.end(),
                       [&](const cell_summary* cell) { return test(*cell); });
  };
  // A missing precision_reached means there is nothing to report; only a value that is present and
  // false counts.
  const bool unreached = any_row([](const cell_summary& cell) {
    return cell.precision_reached && !*cell.precision_reached;
  });
  const bool left_out =
      any_row([](const cell_summary& cell) { return cell.left_out > 0; });
  // A cell with no kernel times at all is passed over, since the note speaks of too few runs, not
  // of none.
  const bool no_interval = any_row([](const cell_summary& cell) {
    return cell.kernel.count > 0 && !cell.median_ci95;
  });
  table.notes.emplace_back(
      "median: the kernel's own time, ± the half-width of its 95% interval; "
      "speedup: over pi_serial_plain; every (low–high) is a 95% interval.");
  table.notes.push_back(entry_cost_note);
  if (unreached) {
    table.notes.push_back("* " + unreached_note);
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
    table.notes.push_back(ratio_note("vs ref", printable(reference)));
    table.notes.push_back(verdicts_note);
  }
  return table;
}

// Measures a copy without notes, because a long footnote would otherwise count as the widest line
// and cost the table its intervals.
std::size_t widest_line(const text_table& table) {
  std::size_t widest = 0;
  text_table lines_only = table;
  lines_only.notes.clear();
  const std::string text = render_aligned(lines_only);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Display width, not bytes: "×", "±" and "–" take several bytes in UTF-8 but far fewer
    // columns.
    widest = std::max(widest, display_width(text.substr(start, end - start)));
    start = end + 1;
  }
  return widest;
}

}  // namespace

// False only for a merged report that has baselines and no cell with a comparison of its own;
// build then leaves out both the ratio and the verdict columns.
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
  // Goes from full detail downwards and stops at the first level that fits: with widths 112, 103
  // and 96 against a limit of 100, the third is kept. If none fits, the last one built is returned
  // although it is too wide.
  for (const detail level :
       {detail::all, detail::no_speedup_interval, detail::no_cost_interval,
        detail::no_ratio_interval}) {
    table = build(results, level);
    if (widest_line(table) <= width) break;
  }
  return table;
}

}  // namespace pi_compare
