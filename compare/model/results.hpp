// Everything a sweep leaves behind, as every output reads it.
#pragma once

#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/comparison.hpp"
#include "model/scaling_model.hpp"
#include "model/sweep.hpp"
#include "model/violation.hpp"

namespace pi_compare {

// Everything a sweep leaves behind, filled in as far as pi_compare got.
struct sweep_results {
  sweep_context context;
  sweep_outcome outcome;
  std::vector<cell_summary> cells;
  std::vector<violation> violations;
  std::string label;  // --label, or the host name
  // --baseline's one, or report --reference's, one per later sweep.
  std::vector<baseline_report> baselines;
  bool merged = false;
  // How pi_compare was called: "pi_compare" and every argument as given.
  std::vector<std::string> command_line;
  // A merged report's sweeps, each as "LABEL (seed N)", in file order.
  std::vector<std::string>
      sources;  // saved sweeps shown together by `pi_compare report`
  // Every program whose figures a scaling law can describe, per
  // configuration.
  std::vector<scaling_model> models;
};

}  // namespace pi_compare
