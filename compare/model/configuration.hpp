// One build of the programs with one value of every varied setting, and
// what its environment made of placement and teams.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/affinity.hpp"
#include "model/placement.hpp"

namespace pi_compare {

// One build of the four programs.
struct build_spec {
  std::string label;    // empty for a lone --bin-dir DIR
  std::string bin_dir;  // as given; empty: beside pi_compare
};

// One environment variable and the values it takes over the sweep.
struct varied_setting {
  std::string key;
  std::vector<std::string> values;  // in the order given
};

// One build with one value of every axis.
struct configuration {
  std::string label;  // raw text: shown through printable()
  std::string bin_dir;
  // One pair an axis, in the axes' order, added to --env's.
  std::vector<std::pair<std::string, std::string>> env;
};

// One configuration as it ran: the build, its varied settings, and what
// its effective environment made of placement and teams.
struct configuration_setup {
  configuration config;
  thread_placement placement;
  team_rules team_limits;
  // The critical-entry counter its counting runs load, or "" where its
  // runtime cannot load one or none lies beside its programs.
  std::string critical_counter;
  placement_rules places;  // what every run's threads must show
  bool count_migrations = false;
};

}  // namespace pi_compare
