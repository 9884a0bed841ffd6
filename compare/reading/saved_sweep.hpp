// Reading a sweep that pi_compare saved as JSON back into the records a
// sweep is made of, refusing with one line anything it cannot vouch for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exports.hpp"
#include "sweep.hpp"
#include "sweep_runner.hpp"

namespace pi_compare {

// Far beyond any real sweep (a run takes a few kilobytes), and small enough
// that a disk image named by mistake is refused before it is read.
inline constexpr std::uint64_t saved_sweep_max_bytes = std::uint64_t{512}
                                                       << 20U;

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

// Exactly one of the two is set. The problem is one line, without the
// "pi_compare: " that the caller puts in front, naming the file first and
// then the field where one applies:
// "old.json: runs[3].process_seconds: expected a non-negative number, found
// -0.5".
struct load_outcome {
  std::optional<saved_sweep> sweep;
  std::string problem;
};

// Reads every schema_version from 1 to json_schema_version and ignores fields
// it does not know. No exception escapes; a path that cannot be read gives
// the system's reason.
load_outcome read_saved_sweep(const std::string& path);

// The same for text already in memory; name stands for the file in messages.
load_outcome parse_saved_sweep(std::string_view text, const std::string& name);

}  // namespace pi_compare
