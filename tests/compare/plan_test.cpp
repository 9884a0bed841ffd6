// The sweep's plan: every cell's runs, warm-ups first, in an order that
// interleaves the configurations and follows the seed alone.
#include "running/plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using pi_compare::planned_run;

std::vector<std::string> labels(std::size_t configurations) {
  std::vector<std::string> names;
  for (std::size_t c = 0; c < configurations; ++c) {
    names.push_back("c" + std::to_string(c));
  }
  return names;
}

const std::vector<std::string> four_programs{
    "pi_serial_plain", "pi_serial", "pi_partial_sums", "pi_locked_terms"};

// The serial kernel without OpenMP has no team: one cell of team 1, whatever
// the team sizes asked.
std::vector<int> teams_planned(const std::string& program,
                               const std::vector<int>& teams) {
  return program == "pi_serial_plain" ? std::vector<int>{1} : teams;
}

TEST(CompareConfigurations, PlanGivesEveryCellItsRunsWarmUpsFirst) {
  constexpr std::size_t configurations = 3;
  const std::vector<int> teams{2, 4, 8};
  // A cell per team of each program with a team, and one of the serial
  // kernel.
  const std::size_t cells = configurations * (1 + 3 * teams.size());
  constexpr int warmup = 2;
  constexpr int runs = 5;
  const auto plan = pi_compare::plan_sweep(
      labels(configurations), four_programs, teams, warmup, runs, 7);

  using cell = std::tuple<std::size_t, std::string, int, bool>;
  std::map<cell, std::multiset<int>> repeats;
  for (const planned_run& run : plan) {
    repeats[{run.config_index, run.program, run.team, run.warmup}].insert(
        run.repeat);
  }
  const std::multiset<int> warmup_repeats{0, 1};
  const std::multiset<int> counted_repeats{0, 1, 2, 3, 4};
  EXPECT_EQ(repeats.size(), cells * 2);
  for (std::size_t c = 0; c < configurations; ++c) {
    for (const std::string& program : four_programs) {
      for (const int team : teams_planned(program, teams)) {
        EXPECT_EQ((repeats[{c, program, team, true}]), warmup_repeats);
        EXPECT_EQ((repeats[{c, program, team, false}]), counted_repeats);
      }
    }
  }
  const auto first_counted =
      std::find_if(plan.begin(), plan.end(),
                   [](const planned_run& run) { return !run.warmup; });
  EXPECT_EQ(first_counted - plan.begin(),
            static_cast<std::ptrdiff_t>(cells * warmup));
  EXPECT_TRUE(std::none_of(first_counted, plan.end(),
                           [](const auto& run) { return run.warmup; }));
}

std::vector<std::tuple<std::size_t, std::string, int, bool, int>> order_of(
    const std::vector<planned_run>& plan) {
  std::vector<std::tuple<std::size_t, std::string, int, bool, int>> order;
  order.reserve(plan.size());
  for (const auto& run : plan) {
    order.emplace_back(run.config_index, run.program, run.team, run.warmup,
                       run.repeat);
  }
  return order;
}

TEST(CompareConfigurations, PlanOrderFollowsTheSeedAlone) {
  const std::vector<int> teams{1, 2};
  const auto plan = [&](std::uint64_t seed) {
    return order_of(
        pi_compare::plan_sweep(labels(2), four_programs, teams, 1, 5, seed));
  };
  EXPECT_EQ(plan(857806397), plan(857806397));
  EXPECT_NE(plan(857806397), plan(857806398));

  // Worked out apart from any standard library, from the engine the
  // standard fixes, so that a shuffle or draw that differs between
  // standard libraries cannot slip in.
  const auto small =
      pi_compare::plan_sweep(labels(2), {"pi_serial"}, {1, 2}, 0, 2, 42);
  std::string shown;
  for (const auto& run : small) {
    shown += std::to_string(run.config_index) + ":" + std::to_string(run.team) +
             "#" + std::to_string(run.repeat) + " ";
  }
  EXPECT_EQ(shown, "1:1#1 0:1#1 0:1#0 1:1#0 1:2#1 0:2#1 1:2#0 0:2#0 ");
}

// The order a lone build has always had, spelled out here apart from the
// planner: every warm-up, then every counted run, each group listed by
// program, team and repeat (the serial kernel at team 1 alone) and shuffled
// from the front by the standard's engine.
std::vector<pi_compare::planned_run> single_build_order(
    const std::vector<std::string>& programs, const std::vector<int>& teams,
    int warmup, int runs, std::uint64_t seed) {
  std::vector<pi_compare::planned_run> warmups;
  std::vector<pi_compare::planned_run> counted;
  for (const std::string& program : programs) {
    for (const int team : teams_planned(program, teams)) {
      for (int k = 0; k < warmup; ++k) {
        warmups.push_back({{"", program, team}, true, k, 0});
      }
      for (int k = 0; k < runs; ++k) {
        counted.push_back({{"", program, team}, false, k, 0});
      }
    }
  }
  std::mt19937_64 rng(seed);
  for (auto* group : {&warmups, &counted}) {
    for (std::size_t k = group->size(); k > 1; --k) {
      std::swap((*group)[k - 1], (*group)[rng() % k]);
    }
  }
  warmups.insert(warmups.end(), counted.begin(), counted.end());
  return warmups;
}

TEST(CompareConfigurations, OneConfigurationGetsTheSingleBuildOrder) {
  const std::vector<int> teams{1, 2, 4, 8};
  for (const std::uint64_t seed : {0ULL, 1ULL, 857806397ULL}) {
    const auto single = single_build_order(four_programs, teams, 2, 5, seed);
    const auto plan =
        pi_compare::plan_sweep(labels(1), four_programs, teams, 2, 5, seed);
    ASSERT_EQ(plan.size(), single.size());
    for (std::size_t k = 0; k < plan.size(); ++k) {
      EXPECT_EQ(plan[k].config_index, 0U);
      EXPECT_EQ(std::tie(plan[k].program, plan[k].team, plan[k].warmup,
                         plan[k].repeat),
                std::tie(single[k].program, single[k].team, single[k].warmup,
                         single[k].repeat))
          << "seed " << seed << ", run " << k;
    }
  }
}

// However the seed falls, no stretch of a group belongs to fewer than all
// configurations: any 2 * configurations - 1 consecutive runs hold each.
TEST(CompareConfigurations, PlanInterleavesConfigurationsEverywhere) {
  const std::vector<int> teams{1, 2};
  for (const std::size_t configurations : {2U, 3U, 5U}) {
    for (const std::uint64_t seed : {0ULL, 1ULL, 2ULL, 857806397ULL}) {
      const auto plan = pi_compare::plan_sweep(
          labels(configurations), four_programs, teams, 1, 5, seed);
      const std::size_t window = 2 * configurations - 1;
      for (const bool warmup : {true, false}) {
        std::vector<std::size_t> group;
        for (const auto& run : plan) {
          if (run.warmup == warmup) group.push_back(run.config_index);
        }
        for (std::size_t start = 0; start + window <= group.size(); ++start) {
          std::set<std::size_t> seen;
          for (std::size_t k = start; k < start + window; ++k) {
            seen.insert(group[k]);
          }
          EXPECT_EQ(seen.size(), configurations)
              << configurations << " configurations, seed " << seed
              << (warmup ? ", warm-ups" : ", counted runs") << " from "
              << start;
        }
      }
    }
  }
}

}  // namespace
