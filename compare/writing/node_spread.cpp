// The spread of a program and team's medians across many merged sweeps.
#include "writing/node_spread.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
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

struct spread_row {
  std::vector<double> medians;  // of the sweeps with valid runs
  std::vector<std::string> slower;
  std::vector<std::string> faster;
};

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

std::string differing_text(const spread_row& row) {
  std::string text;
  if (!row.slower.empty()) text = "slower: " + named(row.slower);
  if (!row.faster.empty()) {
    text += (text.empty() ? "" : "; ") + std::string("faster: ") +
            named(row.faster);
  }
  return text.empty() ? "none" : text;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle]
                                : (values[middle - 1] + values[middle]) / 2;
}

std::size_t sweeps_merged(const sweep_results& results) {
  std::set<std::string> sweeps;
  for (const cell_summary& cell : results.cells) sweeps.insert(cell.config);
  return sweeps.size();
}

}  // namespace

// Sweeps of several configurations each keep their sections: a row per
// program and team would blend the configurations.
bool merges_many_sweeps(const sweep_results& results) {
  const std::size_t sweeps = sweeps_merged(results);
  return results.merged && sweeps > most_sweeps_shown_apart &&
         sweeps == results.sources.size();
}

text_table node_spread_table(const sweep_results& results) {
  // In the sweep's own order of programs and teams, as its cells come.
  std::vector<std::pair<std::string, int>> order;
  std::map<std::pair<std::string, int>, spread_row> rows;
  for (const cell_summary& cell : results.cells) {
    const std::pair<std::string, int> key{cell.program, cell.team};
    if (rows.find(key) == rows.end()) order.push_back(key);
    if (!cell.kernel_times.empty()) {
      rows[key].medians.push_back(cell.kernel.median);
    }
  }
  const std::string reference =
      results.baselines.empty() ? "" : results.baselines.front().label;
  for (const baseline_report& report : results.baselines) {
    for (const auto& [key, compared] : report.comparison.cells) {
      spread_row& row = rows[{key.program, key.team}];
      if (compared.verdict == change_verdict::slower) {
        row.slower.push_back(report.current_label);
      } else if (compared.verdict == change_verdict::faster) {
        row.faster.push_back(report.current_label);
      }
    }
  }
  text_table table;
  table.header = {
      "program",         "threads",
      "sweeps",          "median of medians",
      "fastest–slowest", "slower or faster than " + printable(reference)};
  table.left_columns = 1;
  table.trailing_left = 1;
  for (const auto& key : order) {
    const spread_row& row = rows[key];
    std::vector<std::string> line = {
        key.first, uses_openmp(key.first) ? std::to_string(key.second) : "-",
        std::to_string(row.medians.size())};
    if (row.medians.empty()) {
      line.insert(line.end(), {"-", "-"});
    } else {
      const auto [fastest, slowest] =
          std::minmax_element(row.medians.begin(), row.medians.end());
      line.push_back(duration_text(median_of(row.medians)));
      line.push_back(duration_text(*fastest) + "–" + duration_text(*slowest));
    }
    line.push_back(differing_text(row));
    table.rows.push_back(std::move(line));
  }
  table.notes = {fmt::format(
      "{} merged, one row per program and team: the median of the sweeps' "
      "medians, the fastest and the slowest sweep's median, and the sweeps "
      "whose cell is slower or faster than {}'s, named. Every sweep's cells: "
      "--wide, and the JSON export.",
      count_phrase(static_cast<std::uint64_t>(sweeps_merged(results)), "sweep"),
      printable(reference))};
  return table;
}

}  // namespace pi_compare
