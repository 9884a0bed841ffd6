// Choosing and grouping the cells a result shows.
#include "writing/shown_cells.hpp"

#include <algorithm>

namespace pi_compare {

bool several_configurations(const std::vector<cell_summary>& cells) {
  // On an empty list the lambda never runs, so front() is not reached. Comparing with the first
  // cell is enough: if none differs from it, all are equal.
  return std::any_of(cells.begin(), cells.end(), [&](const cell_summary& cell) {
    return cell.config != cells.front().config;
  });
}

std::string reference_config(const std::vector<cell_summary>& cells) {
  return cells.empty() ? std::string() : cells.front().config;
}

std::vector<const cell_summary*> shown_cells(
    const std::vector<cell_summary>& cells) {
  std::vector<const cell_summary*> shown;
  for (const cell_summary& cell : cells) {
    // Only the serial kernel is looked up among the cells already kept.
    const bool repeat =
        cell.program == serial_kernel_program &&
        std::any_of(shown.begin(), shown.end(), [&](const cell_summary* seen) {
          return seen->program == cell.program && seen->config == cell.config;
        });
    // The result points into the caller's vector, which must outlive it unchanged.
    if (!repeat) shown.push_back(&cell);
  }
  return shown;
}

}  // namespace pi_compare
