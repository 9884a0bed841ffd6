// One run of an OpenMP program with a team of the given size, its exit and
// its output checked as every test of these programs checks them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/program_output.hpp"

namespace pi_test {

inline checked_output checked_team_run(const std::string& path, int team) {
  const pi_compare::child_result run = run_with_team(path, team);
  EXPECT_EQ(run.exit_status, std::optional<int>(0));
  checked_output checked = check_output(run.out, frame_variant::openmp);
  EXPECT_TRUE(checked.ok()) << checked.problem;
  EXPECT_EQ(checked.team_size, team);
  return checked;
}

}  // namespace pi_test
