// A merge of many saved sweeps, as a Slurm array over a cluster gives, read
// by program and team rather than sweep by sweep: a table of hundreds of
// sweeps' rows, and a comparison section for each, is past reading.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "model/results.hpp"
#include "writing/table.hpp"

namespace pi_compare {

// Past this many merged sweeps the table is the spread's.
inline constexpr std::size_t most_sweeps_shown_apart = 8;

// Whether results merge more sweeps than can be shown apart, each of one
// configuration.
bool merges_many_sweeps(const sweep_results& results);

// A program and team across the merged sweeps: each sweep's median (of
// those with valid runs, in the sweeps' order, by the sweep's label), and
// the sweeps whose cell the comparison with the reference sweep calls
// slower or faster.
struct node_spread_row {
  std::string program;
  int team = 0;
  std::vector<std::pair<std::string, double>> medians;
  std::vector<std::string> slower;
  std::vector<std::string> faster;

  [[nodiscard]] double median_of_medians() const;
  [[nodiscard]] std::pair<double, double> fastest_and_slowest() const;
};

// Every program and team in the sweep's own order, as its cells come.
std::vector<node_spread_row> node_spread(const sweep_results& results);

// "slower: a, b; faster: c", the names past a few counted; "" when no
// sweep differs.
std::string differing_sweeps_text(const node_spread_row& row);

// The reference sweep's label, the one the others are compared with.
std::string spread_reference(const sweep_results& results);

// One row per program and team: how many sweeps ran it, the median of
// their medians, the fastest and the slowest sweep's median, and the
// sweeps that differ, named; each figure with its exact value.
text_table node_spread_table(const sweep_results& results,
                             const std::vector<node_spread_row>& rows);

}  // namespace pi_compare
