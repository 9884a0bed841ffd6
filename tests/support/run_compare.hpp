// pi_compare run as a user runs it, for the tests of the pi_compare_tests
// target (which defines PI_COMPARE): its arguments, changes to the
// inherited environment, where its standard output goes, and two minutes
// before it counts as hung.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/child_process.hpp"

namespace pi_test {

inline pi_compare::child_result run_compare(
    std::vector<std::string> args,
    std::map<std::string, std::optional<std::string>> env = {},
    pi_compare::stdout_target out = pi_compare::stdout_target::captured) {
  pi_compare::child_options options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.timeout_seconds = 120.0;
  options.out = out;
  return pi_compare::run_child(PI_COMPARE, options);
}

}  // namespace pi_test
