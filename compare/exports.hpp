// Everything a sweep measured, for other tools: JSON with the machine and
// every raw run, CSV with one row per run.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "invariants.hpp"
#include "machine_info.hpp"
#include "summary.hpp"

namespace pi_compare {

// Raised whenever a field is added, renamed or changes meaning.
constexpr int json_schema_version = 1;

struct sweep_context {
  machine_info machine;
  std::uint64_t seed = 0;
  int warmup = 0;
  int runs = 0;
  std::vector<int> teams;
  std::vector<std::string> programs;
  std::vector<std::pair<std::string, std::string>> env;  // --env
  double timeout_seconds = 0.0;
  double sweep_seconds = 0.0;  // the whole sweep, as pi_compare saw it
  std::vector<std::string> warnings;
};

nlohmann::json sweep_json(const sweep_context& context,
                          const std::vector<run_record>& runs,
                          const std::vector<cell_summary>& cells,
                          const std::vector<violation>& violations);

std::string runs_csv(const std::vector<run_record>& runs);

}  // namespace pi_compare
