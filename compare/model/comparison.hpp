// Two sweeps set side by side, cell by cell: the ratio of their medians, its
// interval and its verdict, and how the two were set up apart.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/cell.hpp"
#include "model/cell_comparison.hpp"
#include "model/machine.hpp"

namespace pi_compare {

struct baseline_comparison {
  std::map<cell_key, cell_comparison> cells;  // the cells both sweeps have
  std::vector<cell_key> new_only;
  std::vector<cell_key> baseline_only;
  // How many cells, of this comparison and any decided with it, the
  // sweep-wide decision adjusted for.
  std::size_t family_cells = 0;

  // Whether the sweep-wide decision names a cell (exit status 3).
  [[nodiscard]] bool any_slower() const;
};

// How a sweep was set up, beyond its plan: whatever could move its times,
// the load average at its start included. The date is left out: it differs
// between any two sweeps and moves nothing by itself.
struct sweep_setup {
  machine_info machine;
  std::vector<std::pair<std::string, std::string>> env;  // --env
  int warmup = 0;
  std::string tool_version;
  std::string placement;
  std::string label;
};

// A sweep beside a saved one (--baseline): the saved sweep's file and
// label, the other sweep's label, the threshold (a fraction), how the two were
// set up apart, and the comparison of their cells.
struct baseline_report {
  std::string file;
  std::string label;
  std::string current_label;  // the sweep set beside it
  double threshold = 0.0;
  std::vector<std::string> differences;
  baseline_comparison comparison;
};

}  // namespace pi_compare
