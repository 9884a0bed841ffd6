// A sweep read back from the JSON file pi_compare saved it to.
#pragma once

#include <string>

#include "model/sweep.hpp"

namespace pi_compare {

struct saved_sweep {
  int schema_version = 0;    // as the file states it
  std::string label;         // "" when the file has none
  std::string tool_version;  // "" when the file has none
  // The machine, the settings (env in the JSON object's sorted order, and
  // sweep_seconds) and the warnings.
  sweep_context context;
  // The runs in the file's order, every report and parse problem derived
  // anew from the run's stdout as the sweep derived it, and how the sweep
  // ended. A version 1 file always holds a whole sweep, so its planned_runs
  // is its number of runs.
  sweep_outcome outcome;
};

}  // namespace pi_compare
