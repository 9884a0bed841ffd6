// The size of a sweep's plan, known from its options before anything of it
// is built, and the limit it is held to.
#pragma once

#include <cstdint>
#include <string>

#include "options/options.hpp"
#include "options/value_checks.hpp"

namespace pi_compare {

struct plan_size {
  std::uint64_t configurations = 0;  // builds times every axis's values
  std::uint64_t cells = 0;           // configurations, programs, teams
  std::uint64_t runs_per_cell = 0;   // warm-ups and the most counted runs
  std::uint64_t runs = 0;            // everything the sweep may start
};

// Counted without building anything, saturating at the largest
// std::uint64_t; the options have their defaults (with_defaults). Under
// --precision a cell may get up to --max-runs counted runs.
plan_size size_of_plan(const compare_options& options);

// The usage problem when the plan is larger than options.max_planned_runs
// allows, naming its size and how it comes about, or "".
std::string plan_size_problem(const compare_options& options);

}  // namespace pi_compare
