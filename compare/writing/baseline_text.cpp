// Rendering a comparison with a saved baseline: every label and difference
// made printable, the ratios with their intervals.
#include "writing/baseline_text.hpp"

#include <fmt/format.h>

#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "base/printable_text.hpp"
#include "model/figure_names.hpp"
#include "model/programs.hpp"
#include "stats/holm.hpp"
#include "writing/compact_table.hpp"
#include "writing/figure_text.hpp"
#include "writing/verdict_words.hpp"

namespace pi_compare {
namespace {

// The rank of a program in the tables' order; unknown names go last.
std::size_t program_rank(const std::string& program) {
  // A name that find misses yields the end iterator, so its rank is the size of all_programs, one
  // past the last known program.
  return static_cast<std::size_t>(
      std::find(all_programs.begin(), all_programs.end(), program) -
      all_programs.begin());
}

// In the summary table's order: by program, then team, then configuration.
bool table_order(const cell_key& a, const cell_key& b) {
  // The name follows the rank because unknown programs all share one rank: without it, two of them
  // would be interleaved by team instead of standing in separate blocks.
  return std::make_tuple(program_rank(a.program), a.program, a.team, a.config) <
         std::make_tuple(program_rank(b.program), b.program, b.team, b.config);
}

// One line for every cell only one side has: how many, and which
// configurations, programs and team sizes they span.
std::string one_sided_text(const char* side, std::vector<cell_key> keys) {
  // Sorting first lets the first-seen order kept by add follow the table's order. The keys are
  // taken by value, so the report's own list stays as it was.
  std::sort(keys.begin(), keys.end(), table_order);
  std::vector<std::string> configs;
  std::vector<std::string> programs;
  std::vector<int> teams;
  // Appends an item unless the list already holds it, which keeps first-seen order where a set
  // would sort the programs by name.
  const auto add = [](auto& list, const auto& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
      list.push_back(item);
    }
  };
  for (const cell_key& key : keys) {
    // An empty label is skipped, so a sweep without configurations leaves configs empty and the
    // text drops that part.
    if (!key.config.empty()) add(configs, printable(key.config));
    add(programs, printable(key.program));
    add(teams, key.team);
  }
  // The keys go by program before team, so the teams need their own sort: one program with 1 and 4
  // followed by another with 2 would otherwise read "1, 4, 2".
  std::sort(teams.begin(), teams.end());
  // Three cells of one unlabelled program at 1, 2 and 4 threads read "only in the baseline: 3
  // cells (PROGRAM; threads 1, 2, 4)".
  std::string text = fmt::format("only in {}: {} cell{} (", side, keys.size(),
                                 keys.size() == 1 ? "" : "s");
  if (!configs.empty()) text += fmt::format("{}; ", fmt::join(configs, ", "));
  return text + fmt::format("{}; threads {})", fmt::join(programs, ", "),
                            fmt::join(teams, ", "));
}

// What the exit status's decision says of the cell: "named (p 0.0005)",
// its adjusted p-value, or "-" without one.
std::string sweep_wide_text(const cell_comparison& cell) {
  if (!cell.adjusted_p_slower) return "-";
  // Two significant digits: 0.01234 becomes "p 0.012", or "slower (p 0.012)" when the cell is
  // named.
  const std::string p = fmt::format("p {:.2g}", *cell.adjusted_p_slower);
  return cell.named_slower ? "slower (" + p + ")" : p;
}

}  // namespace

std::string baseline_heading(const baseline_report& report,
                             const std::string& label) {
  // The threshold is held as a fraction, so 0.05 is shown as "5 %".
  std::string text = fmt::format(
      "Against baseline '{}' ({}), now '{}': new/old median and its "
      "verdict at a threshold of {:g} %",
      printable(report.label), printable(report.file), printable(label),
      report.threshold * 100);
  // Line breaks part the heading's statements here and below; baseline_section splits the heading
  // at them again.
  if (report.differences.empty()) return text + "\nsame machine and set-up";
  for (const std::string& line : report.differences) {
    text += "\ndiffers: " + printable(line);
  }
  return text;
}

text_table baseline_table(const baseline_report& report) {
  text_table table;
  table.header = {"config", "program", "threads", "old runs", "new runs",
                  "old ms", "new ms",  "new/old", "verdict",  "sweep-wide"};
  table.trailing_left = 2;  // the verdict and the sweep-wide decision
  using keyed = std::pair<const cell_key, cell_comparison>;
  std::vector<const keyed*> ordered;
  // The element type must match keyed exactly, const key included. With any other pair type the
  // loop variable would bind to a converted temporary, and the stored address would dangle.
  for (const keyed& cell : report.comparison.cells) ordered.push_back(&cell);
  // Sorts pointers, so the report is neither copied nor changed.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const keyed* a, const keyed* b) {
                     return table_order(a->first, b->first);
                   });
  std::map<std::string, int> tally;
  for (const keyed* each : ordered) {
    const auto& [where, cell] = *each;
    ++tally[verdict_name(cell.verdict)];
    // The false keeps the interval in, unlike the compact table, which passes true to drop it when
    // space is short. A cell without a ratio shows "-".
    const std::string ratio =
        cell.ratio ? figure_with_interval(*cell.ratio, cell.ratio_ci95, "",
                                          false, fixed<3>)
                   : "-";
    std::string verdict = verdict_text(cell.verdict, cell.detectable);
    if (!cell.reason.empty()) verdict += " (" + printable(cell.reason) + ")";
    // The values must stay in the header's order, with the configuration first, since the step for
    // unlabelled sweeps erases the first element of both.
    table.rows.push_back(
        {printable(where.config), printable(where.program),
         std::to_string(where.team), std::to_string(cell.baseline_runs),
         std::to_string(cell.new_runs), milliseconds(cell.baseline_median),
         milliseconds(cell.new_median), ratio, verdict, sweep_wide_text(cell)});
  }
  // Unlabelled configurations make an empty column: leave it out.
  const bool labelled = std::any_of(
      report.comparison.cells.begin(), report.comparison.cells.end(),
      [](const auto& cell) { return !cell.first.config.empty(); });
  // Header and rows lose their first element together, or the columns would shift against their
  // heads. This has to come after the last row is added.
  if (!labelled) {
    table.header.erase(table.header.begin());
    for (auto& row : table.rows) row.erase(row.begin());
  }
  // With no cell in common the tally is empty and its note is left out.
  if (!tally.empty()) table.notes.push_back(tally_text(tally));
  table.notes.push_back(verdicts_note);
  table.notes.push_back(fmt::format(
      "sweep-wide: the exit status's decision, one-sided against a "
      "slowdown over all {} cells compared at once (Holm's step-down on the "
      "bootstrap p-values, {:g}% family-wise error): the p-value adjusted "
      "for them, and slower where it is at most {:g} and the verdict is "
      "slower. Only such a cell makes the exit status 3.",
      report.comparison.family_cells, family_error_rate * 100,
      family_error_rate));
  if (!report.comparison.new_only.empty()) {
    table.notes.push_back(
        one_sided_text("this sweep", report.comparison.new_only));
  }
  if (!report.comparison.baseline_only.empty()) {
    table.notes.push_back(
        one_sided_text("the baseline", report.comparison.baseline_only));
  }
  return table;
}

std::string baseline_section(const sweep_results& results, bool markdown) {
  std::string text;
  for (const baseline_report& report : results.baselines) {
    const std::string heading = baseline_heading(report, report.current_label);
    const text_table table = baseline_table(report);
    text += "\n";
    if (markdown) {
      // A Markdown line break keeps the heading's lines apart.
      for (const char c : heading) {
        // Markdown joins lines parted by a bare line break into one paragraph; two spaces before
        // the break force a new line.
        text += c == '\n' ? std::string("  \n") : std::string(1, c);
      }
      text += "\n\n" + render_markdown(table);
    } else {
      const std::size_t width = table_width_limit();
      std::string lines;
      std::size_t start = 0;
      while (start < heading.size()) {
        // On the last line find returns npos, the largest size, so the minimum falls back to the
        // heading's end.
        const std::size_t end =
            std::min(heading.find('\n', start), heading.size());
        // Wrapping line by line keeps the heading's own breaks; wrapping it whole could run one
        // difference into the next.
        lines += wrapped(heading.substr(start, end - start), width, 0, 2);
        // Steps over the line break. After the last line this is one past the size, which ends the
        // loop.
        start = end + 1;
      }
      text += lines + "\n" + render_aligned(table, width);
    }
  }
  return text;
}

}  // namespace pi_compare
