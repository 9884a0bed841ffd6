// How often each real program enters a critical construct, counted exactly by
// the critical-entry counter loaded into it as an OpenMP tool.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "support/locations.hpp"
#include "support/program_output.hpp"
#include "support/read_file.hpp"
#include "support/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Written out rather than taken from the programs' header, so that a change
// of the term count shows up here instead of passing unnoticed.
constexpr std::int64_t terms = 10000000;

enum class entries { none, one_per_thread, one_per_term };

struct counted_run {
  const char* name;
  const char* path;
  int team;  // 0: the CPUs this process may use, at most four
  entries expected;
};

// clang-format off
const counted_run counted_runs[] = {
    {"SerialUsableCores", pi_test::locations::pi_serial, 0, entries::none},
    {"PartialSumsTeamOf1", pi_test::locations::pi_partial_sums, 1, entries::one_per_thread},
    {"PartialSumsTeamOf2", pi_test::locations::pi_partial_sums, 2, entries::one_per_thread},
    {"PartialSumsTeamOf3", pi_test::locations::pi_partial_sums, 3, entries::one_per_thread},
    {"PartialSumsUsableCores", pi_test::locations::pi_partial_sums, 0, entries::one_per_thread},
    {"LockedTermsTeamOf1", pi_test::locations::pi_locked_terms, 1, entries::one_per_term},
    {"LockedTermsTeamOf2", pi_test::locations::pi_locked_terms, 2, entries::one_per_term},
    {"LockedTermsTeamOf3", pi_test::locations::pi_locked_terms, 3, entries::one_per_term},
    {"LockedTermsUsableCores", pi_test::locations::pi_locked_terms, 0, entries::one_per_term},
};
// clang-format on

// The program by its file name, as failure messages show it.
void PrintTo(const counted_run& run, std::ostream* os) {
  *os << std::filesystem::path(run.path).filename().string()
      << " with a team of ";
  if (run.team > 0) {
    *os << run.team;
  } else {
    *os << "the usable CPUs, at most 4";
  }
}

// Four keeps the per-term program's run short on a machine with many cores,
// where every added thread lengthens it.
int team_of(const counted_run& run) {
  if (run.team > 0) return run.team;
  cpu_set_t usable;
  CPU_ZERO(&usable);
  const int cpus = sched_getaffinity(0, sizeof usable, &usable) == 0
                       ? CPU_COUNT(&usable)
                       : 1;
  return std::clamp(cpus, 1, 4);
}

std::int64_t expected_count(entries expected, int team) {
  switch (expected) {
    case entries::none:
      return 0;
    case entries::one_per_thread:
      return team;
    case entries::one_per_term:
      return terms;
  }
  return -1;
}

class CriticalEntries : public ::testing::TestWithParam<counted_run> {
 protected:
  void SetUp() override {
#ifdef PI_RACE_DETECTION_TOOL
    // The runtime loads one tool only: with the counter in place the race
    // detector loses the runtime's lock and barrier ordering and reports the
    // critical construct's own accesses as races.
    GTEST_SKIP() << "the counter would displace the OpenMP race-detection "
                    "tool this build depends on";
#endif
  }
};

TEST_P(CriticalEntries, CountedOverTheWholeRun) {
  const counted_run& run = GetParam();
  const int team = team_of(run);
  const pi_test::scratch_folder folder;
  const fs::path count_file = folder.path() / "count";

  pi_compare::child_options options;
  options.env["OMP_TOOL"] = "enabled";
  options.env["OMP_TOOL_LIBRARIES"] = pi_test::locations::critical_counter;
  options.env["PI_CRITICAL_COUNT_FILE"] = count_file.string();
  options.env["OMP_NUM_THREADS"] = std::to_string(team);
  // Both would let the runtime shrink the team below the request.
  options.env["OMP_DYNAMIC"] = std::nullopt;
  options.env["OMP_THREAD_LIMIT"] = std::nullopt;
  const pi_compare::child_result result =
      pi_compare::run_child(run.path, options);

  EXPECT_EQ(result.exit_status, std::optional<int>(0));
  EXPECT_EQ(result.err, "");
  const auto checked =
      pi_test::check_output(result.out, pi_compare::frame_variant::openmp);
  ASSERT_TRUE(checked.ok()) << checked.problem;
  ASSERT_EQ(checked.team_size, team);
  EXPECT_EQ(pi_test::read_file(count_file),
            "critical entries: " +
                std::to_string(expected_count(run.expected, team)) + "\n")
      << "team of " << team;
}

INSTANTIATE_TEST_SUITE_P(Programs, CriticalEntries,
                         ::testing::ValuesIn(counted_runs),
                         [](const auto& test_info) {
                           return std::string(test_info.param.name);
                         });

}  // namespace
