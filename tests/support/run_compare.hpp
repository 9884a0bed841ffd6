// pi_compare run as a user runs it, for the tests of the pi_compare_tests
// target: its arguments, changes to the inherited environment, where its
// standard output goes, and two minutes before it counts as hung.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/child_process.hpp"
#include "support/locations.hpp"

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
  return pi_compare::run_child(pi_test::locations::pi_compare, options);
}

// What pi_compare printed with each line it wrapped joined again: a wrapped
// line goes on after a line break and two blanks.
inline std::string unwrapped(std::string text) {
  for (std::size_t at = text.find("\n  "); at != std::string::npos;
       at = text.find("\n  ", at)) {
    text.replace(at, 3, " ");
  }
  return text;
}

}  // namespace pi_test
