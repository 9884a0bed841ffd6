// The spread of a program and team's medians across many merged sweeps.
#include "writing/node_spread.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/printable_text.hpp"
#include "writing/figure_text.hpp"

namespace pi_compare {
namespace {

// Enough names to act on; the rest are counted.
constexpr std::size_t most_named = 4;

// Four names are written out and the rest become a number: six sweeps give four names and " and 2
// more", while exactly four give no count.
std::string named(const std::vector<std::string>& sweeps) {
  std::string text;
  for (std::size_t k = 0; k < sweeps.size() && k < most_named; ++k) {
    text += (k == 0 ? "" : ", ") + printable(sweeps[k]);
  }
  if (sweeps.size() > most_named) {
    text += fmt::format(" and {} more", sweeps.size() - most_named);
  }
  return text;
}

// A configuration returns in one cell for each program and team it ran, so the set counts it once.
// The label stands for the sweep, which holds only while each sweep has one configuration.
std::size_t sweeps_merged(const sweep_results& results) {
  std::set<std::string> sweeps;
  for (const cell_summary& cell : results.cells) sweeps.insert(cell.config);
  return sweeps.size();
}

}  // namespace

std::string differing_sweeps_text(const node_spread_row& row) {
  std::string text;
  if (!row.slower.empty()) text = "slower: " + named(row.slower);
  if (!row.faster.empty()) {
    // One side has to be a std::string, as two character pointers cannot be added.
    text += (text.empty() ? "" : "; ") + std::string("faster: ") +
            named(row.faster);
  }
  return text;
}

// Sweeps of several configurations each keep their sections: a row per
// program and team would blend the configurations.
bool merges_many_sweeps(const sweep_results& results) {
  const std::size_t sweeps = sweeps_merged(results);
  // Equal counts mean one configuration label per source. Nine labels from nine sources pass;
  // eighteen from nine do not, and neither do eight from eight, which is still within the limit.
  return results.merged && sweeps > most_sweeps_shown_apart &&
         sweeps == results.sources.size();
}

// Needs at least one median, as the index arithmetic has nothing to stand on otherwise;
// node_spread_table tests for an empty list first. The copy is sorted, leaving medians in the
// sweeps' order. Medians of 1, 2, 3 and 10 give (2 + 3) / 2 = 2.5.
double node_spread_row::median_of_medians() const {
  std::vector<double> values;
  for (const auto& entry : medians) values.push_back(entry.second);
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle]
                                : (values[middle - 1] + values[middle]) / 2;
}

std::pair<double, double> node_spread_row::fastest_and_slowest() const {
  // Compares the times and not the labels that come first in each pair. The iterators are
  // dereferenced below, so here too the list must not be empty.
  const auto [fastest, slowest] = std::minmax_element(
      medians.begin(), medians.end(),
      [](const auto& a, const auto& b) { return a.second < b.second; });
  return {fastest->second, slowest->second};
}

// The first report's label stands for all of them; without any comparison it is empty.
std::string spread_reference(const sweep_results& results) {
  return results.baselines.empty() ? "" : results.baselines.front().label;
}

std::vector<node_spread_row> node_spread(const sweep_results& results) {
  std::vector<node_spread_row> rows;
  // Maps a program and team to a position in rows. Positions stay valid when the vector grows,
  // where pointers would not, and the map's sorted order never reaches the rows, which keep the
  // order of first appearance.
  std::map<std::pair<std::string, int>, std::size_t> index;
  for (const cell_summary& cell : results.cells) {
    // rows.size() is the place the new row is about to take. For a pair already seen try_emplace
    // changes nothing and gives back the earlier position.
    const auto [at, added] =
        index.try_emplace({cell.program, cell.team}, rows.size());
    // The row is made before the test for times, so a program and team without a single valid run
    // still shows in the table, with dashes.
    if (added) rows.push_back({cell.program, cell.team, {}, {}, {}});
    // A cell without times has no median to give. Leaving it out also keeps the table's count of
    // sweeps to those that measured something.
    if (!cell.kernel_times.empty()) {
      rows[at->second].medians.emplace_back(cell.config, cell.kernel.median);
    }
  }
  // Runs after every cell has its row, because the lookup below finds rows and makes none.
  for (const baseline_report& report : results.baselines) {
    for (const auto& [key, compared] : report.comparison.cells) {
      const auto found = index.find({key.program, key.team});
      // A compared cell that has no row in these results is passed over.
      if (found == index.end()) continue;
      node_spread_row& row = rows[found->second];
      // Any other verdict puts the sweep in neither list, so only sweeps that differ are named.
      if (compared.verdict == change_verdict::slower) {
        row.slower.push_back(report.current_label);
      } else if (compared.verdict == change_verdict::faster) {
        row.faster.push_back(report.current_label);
      }
    }
  }
  return rows;
}

text_table node_spread_table(const sweep_results& results,
                             const std::vector<node_spread_row>& rows) {
  const std::string reference = spread_reference(results);
  // Without a reference no sweep was compared: no column of verdicts.
  const bool compared = !results.baselines.empty();
  text_table table;
  table.header = {"program", "threads", "sweeps", "median of medians",
                  "fastest–slowest"};
  if (compared) {
    table.header.push_back("slower or faster than " + printable(reference));
  }
  table.left_columns = 1;
  table.trailing_left = compared ? 1 : 0;
  for (const node_spread_row& row : rows) {
    std::vector<std::string> line = {
        row.program, uses_openmp(row.program) ? std::to_string(row.team) : "-",
        std::to_string(row.medians.size())};
    // Runs parallel to the text cells, one entry per column, with no value where the column holds
    // words. Whatever adds a cell to line must add an entry here as well.
    std::vector<std::optional<double>> values = {
        std::nullopt, static_cast<double>(row.team),
        static_cast<double>(row.medians.size())};
    if (row.medians.empty()) {
      // Two dashes and two absent values stand for the two duration columns, so the columns after
      // them stay in place.
      line.insert(line.end(), {"-", "-"});
      values.insert(values.end(), {std::nullopt, std::nullopt});
    } else {
      const auto [fastest, slowest] = row.fastest_and_slowest();
      line.push_back(duration_text(row.median_of_medians()));
      line.push_back(duration_text(fastest) + "–" + duration_text(slowest));
      // The last column shows two times but has room for one value, so it holds the width of the
      // range: 2.0 and 2.5 give 0.5.
      values.insert(values.end(), {row.median_of_medians(), slowest - fastest});
    }
    if (compared) {
      const std::string differing = differing_sweeps_text(row);
      // "none" says the comparison was made and found no sweep slower or faster; the column itself
      // is absent when nothing was compared.
      line.push_back(differing.empty() ? "none" : differing);
      values.emplace_back(std::nullopt);
    }
    table.rows.push_back(std::move(line));
    table.values.push_back(std::move(values));
  }
  const std::string named =
      compared ? ", and the sweeps whose cell is slower or faster than " +
                     printable(reference) + "'s, named"
               : "";
  table.notes = {fmt::format(
      "{} merged, one row per program and team: the median of the sweeps' "
      "medians, the fastest and the slowest sweep's median{}. Every sweep's "
      "cells: --wide, and the JSON export.",
      count_phrase(static_cast<std::uint64_t>(sweeps_merged(results)), "sweep"),
      named)};
  return table;
}

}  // namespace pi_compare
