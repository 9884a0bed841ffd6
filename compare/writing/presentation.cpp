// Making a sweep's presentation and rendering it for a terminal and as
// Markdown: every label and difference made printable, every figure with
// its interval.
#include "writing/presentation.hpp"

#include <fmt/format.h>

#include <fmt/ranges.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>

#include "analysing/busy_machine.hpp"
#include "base/printable_text.hpp"
#include "model/figure_names.hpp"
#include "model/run.hpp"
#include "stats/verdict.hpp"
#include "writing/checks_text.hpp"
#include "writing/drift_text.hpp"
#include "writing/figure_text.hpp"
#include "writing/node_spread.hpp"
#include "writing/terminal_colour.hpp"
#include "writing/titles.hpp"

namespace pi_compare {
namespace {

// The rank of a program in the tables' order; unknown names go last.
std::size_t program_rank(const std::string& program) {
  // An unknown name makes std::find return the end, so its rank is the number of known programs,
  // one past the last known rank. No lookup can fail.
  return static_cast<std::size_t>(
      std::find(all_programs.begin(), all_programs.end(), program) -
      all_programs.begin());
}

// In the summary table's order: by program, then team, then configuration.
bool table_order(const cell_key& a, const cell_key& b) {
  // The name follows the rank because all unknown programs share one rank: without it, two of them
  // with the same team would interleave by configuration instead of staying in separate blocks.
  return std::make_tuple(program_rank(a.program), a.program, a.team, a.config) <
         std::make_tuple(program_rank(b.program), b.program, b.team, b.config);
}

// One line for every cell only one side has: how many, and which
// configurations, programs and team sizes they span.
std::string one_sided_text(const char* side, std::vector<cell_key> keys) {
  // The keys are a copy, so sorting leaves the report alone. It decides the order of the lists
  // below, which keep configurations and programs as first met.
  std::sort(keys.begin(), keys.end(), table_order);
  std::vector<std::string> configs;
  std::vector<std::string> programs;
  std::vector<int> teams;
  // A linear search drops repeats yet keeps first-met order, where a set would put the names in
  // alphabetical order.
  const auto add = [](auto& list, const auto& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
      list.push_back(item);
    }
  };
  for (const cell_key& key : keys) {
    if (!key.config.empty()) add(configs, printable(key.config));
    add(programs, printable(key.program));
    // A program without OpenMP adds no team, in line with the "-" its rows show for threads. When
    // no program adds one, the threads part is left out.
    if (uses_openmp(key.program)) add(teams, key.team);
  }
  // The keys run by program before team, so first-met order can be 4, 8, 2 when a later program
  // alone has 2. Sorting makes it 2, 4, 8.
  std::sort(teams.begin(), teams.end());
  // The count is of keys, not of the shortened lists: one program at teams 2 and 4 counts as two
  // cells but is named once.
  std::string text =
      fmt::format("only in {}: {} (", side, count_phrase(keys.size(), "cell"));
  if (!configs.empty()) text += fmt::format("{}; ", fmt::join(configs, ", "));
  text += fmt::format("{}", fmt::join(programs, ", "));
  if (teams.empty()) return text + ")";
  return text + fmt::format("; threads {})", fmt::join(teams, ", "));
}

// What the exit status's decision says of the cell: "named (p 0.0005)",
// its adjusted p-value, or "-" without one.
std::string sweep_wide_text(const cell_comparison& cell) {
  // Two significant digits are kept, so 0.04567 reads "p 0.046". The word "slower" comes from
  // named_slower alone and is not worked out again from the rounded p-value.
  if (!cell.adjusted_p_slower) return "-";
  const std::string p = fmt::format("p {:.2g}", *cell.adjusted_p_slower);
  return cell.named_slower ? "slower (" + p + ")" : p;
}

// The ratio the table shows: new over old, and beyond the drift when the
// cells were judged on their change beyond it.
const machine_drift* corrected_drift(const baseline_report& report) {
  // Null covers both a missing drift and one that was measured but not corrected for. Otherwise
  // the pointer leads into the report, so it must not outlive it.
  const auto& drift = report.comparison.drift;
  return drift && drift->corrected ? &*drift : nullptr;
}

std::vector<std::string> baseline_heading(const baseline_report& report) {
  const machine_drift* drift_corrected = corrected_drift(report);
  const std::string ratio = drift_corrected == nullptr
                                ? "new/old median"
                                : "new/old median beyond the drift of " +
                                      shift_words(drift_corrected->shift);
  // The threshold is held as a fraction and shown as a percentage: 0.05 prints as 5%.
  std::vector<std::string> lines = {fmt::format(
      "Against baseline '{}' ({}), now '{}': {} and its "
      "verdict at a threshold of {:g}%",
      printable(report.label), printable(report.file),
      printable(report.current_label), ratio, report.threshold * 100)};
  std::vector<std::string> drift = drift_sentences(report);
  const std::vector<std::string> same_files = same_file_sentences(report);
  drift.insert(drift.end(), same_files.begin(), same_files.end());
  // Drift sentences go first, then those on same files, then the "Against baseline" line, so the
  // reader meets them before the ratio they bear on. The set-up differences are appended after it.
  lines.insert(lines.begin(), drift.begin(), drift.end());
  if (report.differences.empty()) lines.emplace_back("same machine and set-up");
  for (const std::string& line : report.differences) {
    lines.push_back("differs: " + printable(line));
  }
  return lines;
}

text_table baseline_table(const baseline_report& report) {
  text_table table;
  table.header = {
      "config",
      "program",
      "threads",
      "old runs",
      "new runs",
      "old ms",
      "new ms",
      corrected_drift(report) == nullptr ? "new/old" : "beyond drift",
      "verdict",
      "sweep-wide"};
  table.trailing_left = 2;  // the verdict and the sweep-wide decision
  using keyed = std::pair<const cell_key, cell_comparison>;
  // The rows are sorted through pointers, so no comparison is copied. The type keyed has to match
  // the container's element exactly, const key included: otherwise the loop's reference would bind
  // to a temporary and each stored pointer would dangle.
  std::vector<const keyed*> ordered;
  for (const keyed& cell : report.comparison.cells) ordered.push_back(&cell);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const keyed* a, const keyed* b) {
                     return table_order(a->first, b->first);
                   });
  std::map<std::string, int> tally;
  for (const keyed* each : ordered) {
    const auto& [where, cell] = *each;
    // Counting uses the bare verdict words, before the reason is added to the row's text, so cells
    // that differ only in their reason fall under one entry.
    ++tally[cell.verdict_words()];
    const std::string ratio =
        cell.ratio ? figure_with_interval(*cell.ratio, cell.ratio_ci95, "",
                                          false, fixed<3>)
                   : "-";
    std::string verdict = verdict_text(cell);
    if (!cell.reason.empty()) verdict += " (" + printable(cell.reason) + ")";
    table.rows.push_back(
        {printable(where.config), printable(where.program),
         uses_openmp(where.program) ? std::to_string(where.team) : "-",
         std::to_string(cell.baseline_runs), std::to_string(cell.new_runs),
         milliseconds(cell.baseline_median), milliseconds(cell.new_median),
         ratio, verdict, sweep_wide_text(cell)});
  }
  // Unlabelled configurations make an empty column: leave it out.
  const bool labelled = std::any_of(
      report.comparison.cells.begin(), report.comparison.cells.end(),
      [](const auto& cell) { return !cell.first.config.empty(); });
  // The header and every row lose their first entry together, which keeps them the same length.
  // The two left-aligned columns are counted from the end, so trailing_left still holds.
  if (!labelled) {
    table.header.erase(table.header.begin());
    for (auto& row : table.rows) row.erase(row.begin());
  }
  if (report.comparison.cells.empty()) {
    // Without a row, the columns and what they mean would explain nothing.
    table.header.clear();
    table.notes.emplace_back("no cell in common");
  } else {
    if (!tally.empty()) table.notes.push_back(tally_text(tally));
    table.notes.push_back(verdicts_note);
    // One constant supplies both numbers: times 100 as the family-wise error in percent, and as it
    // stands as the limit for the adjusted p-value.
    table.notes.push_back(fmt::format(
        "sweep-wide: the exit status's decision, one-sided against a "
        "slowdown over {} compared at once (Holm's step-down on the "
        "bootstrap p-values, {:g}% family-wise error): the p-value adjusted "
        "for them, and slower where it is at most {:g} and the verdict is "
        "slower. Only such a cell makes the exit status 3.",
        (report.comparison.family_cells == 1 ? "" : "all ") +
            count_phrase(report.comparison.family_cells, "cell"),
        family_error_rate * 100, family_error_rate));
  }
  // The one-sided cells are noted even when no cell is in common, where they tell the reader what
  // each side held instead.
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

// Where the plot is, seen from the Markdown's folder.
std::string image_link(const std::string& markdown_path,
                       const std::string& plot_path) {
  namespace fs = std::filesystem;
  if (markdown_path.empty() || markdown_path == "-") return plot_path;
  // With an error code, fs::absolute reports failure without throwing, and the link falls back to
  // the path as given. For out/report.md and out/plots/a.svg the result is plots/a.svg, worked out
  // from the text of the paths.
  std::error_code error;
  const fs::path from = fs::absolute(markdown_path, error).parent_path();
  const fs::path relative =
      fs::absolute(plot_path, error).lexically_relative(from);
  // An empty relative path means no route exists between the two, as with different root names.
  // generic_string writes forward slashes, which a link needs on every platform.
  return error || relative.empty() ? plot_path : relative.generic_string();
}

}  // namespace

presentation present(const sweep_results& results, std::size_t width) {
  // The values are matched to the struct's members by position, so a member added or moved there
  // must be moved here too. The two empty braces are the baselines and the spread, filled in below
  // if they apply.
  presentation shown{results.label,
                     sweep_title(results),
                     compact_table(results, width),
                     summary_table(results),
                     {},
                     verdict_lines(results),
                     busy_machine_sentence(results.context),
                     checks_table(results),
                     {}};
  // Many sweeps merged are read by program and team, the sweeps that
  // differ named in the one table, not a section each.
  if (merges_many_sweeps(results)) {
    // The spread is made first because the compact table is built from it. Returning here leaves
    // the baselines empty, so the renderers write no baseline section.
    shown.spread = node_spread(results);
    shown.compact = node_spread_table(results, shown.spread);
    return shown;
  }
  for (const baseline_report& report : results.baselines) {
    shown.baselines.push_back(
        {baseline_heading(report), baseline_table(report)});
  }
  return shown;
}

std::string terminal_text(const presentation& shown, bool wide, bool coloured,
                          std::size_t width) {
  // The warning borrows the verdict's rendering as a single failing line, so it is coloured and
  // wrapped like one.
  const std::string busy =
      shown.busy_machine.empty()
          ? ""
          : render_verdict({verdict_line().words(shown.busy_machine).failing()},
                           coloured, width);
  std::string text = busy + wrapped(shown.title, width) + '\n' +
                     render_aligned(wide ? shown.full : shown.compact, width);
  for (const baseline_view& baseline : shown.baselines) {
    text += "\n";
    for (const std::string& line : baseline.heading) {
      text += wrapped(line, width, 0, 2);
    }
    text += "\n" + render_aligned(baseline.table, width);
  }
  return text + '\n' + render_verdict(shown.verdict, coloured, width);
}

std::string summary_markdown(const presentation& shown,
                             const std::string& markdown_path,
                             const std::string& plot_path,
                             run_exports written) {
  // The label is made printable before its Markdown is escaped, while the title and verdict lines
  // are only escaped here.
  std::string text =
      "# pi_compare: " + markdown_text(printable(shown.label)) + "\n\n";
  if (!shown.busy_machine.empty()) {
    text += "> " + markdown_text(shown.busy_machine) + "\n\n";
  }
  text += markdown_text(shown.title) + "\n\n" + render_markdown(shown.compact);
  text += "\n## Verdict\n\n";
  for (const verdict_line& line : shown.verdict) {
    text += "- " + markdown_text(line.plain()) + "\n";
  }
  if (!plot_path.empty()) {
    text += "\n![Speedup and the cost of a critical entry against team size](" +
            link_destination(image_link(markdown_path, plot_path)) + ")\n";
  }
  for (const baseline_view& baseline : shown.baselines) {
    // A Markdown line break keeps the heading's lines apart.
    std::vector<std::string> heading;
    for (const std::string& line : baseline.heading) {
      heading.push_back(markdown_text(line));
    }
    text += fmt::format("\n{}\n\n", fmt::join(heading, "  \n")) +
            render_markdown(baseline.table);
  }
  text += "\n## Checks\n\n" + render_markdown(shown.checks);
  // The closing sentence names only exports that were written: JSON alone, both in one sentence,
  // CSV alone, or nothing when neither was.
  if (written.json) {
    text +=
        "\nEvery figure of every cell, and every run, is in the JSON "
        "export";
    text += written.csv ? ", and every run in the CSV export.\n" : ".\n";
  } else if (written.csv) {
    text += "\nEvery run is in the CSV export.\n";
  }
  return text;
}

}  // namespace pi_compare
