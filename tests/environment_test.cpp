// What a user's OpenMP environment can do to the programs: any team the
// runtime forms, from a valid, missing or invalid OMP_NUM_THREADS and under
// OMP_THREAD_LIMIT, gives one greeting line per thread and a well-formed
// report.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "expected_values.hpp"
#include "support/locations.hpp"
#include "support/program_output.hpp"

namespace {

struct team_request {
  const char* name;
  std::optional<std::string> value;  // nullopt: OMP_NUM_THREADS unset
  int expected_team;                 // 0: whatever the runtime chooses
  // OMP_THREAD_LIMIT: the team it caps is the one the greetings must name,
  // not the team asked for.
  std::optional<std::string> thread_limit = std::nullopt;
};

// clang-format off
const team_request team_requests[] = {
    {"One", "1", 1},
    {"Two", "2", 2},
    {"Three", "3", 3},
    {"Four", "4", 4},
    {"SixtyFour", "64", 64},   // more threads than cores
    {"Unset", {}, 0},
    {"NotANumber", "abc", 0},  // invalid: the runtime uses its default
    {"Zero", "0", 0},          // invalid too
    {"FourUnderALimitOfTwo", "4", 2, "2"},
    {"UnsetUnderALimitOfThree", {}, 0, "3"},
};
// clang-format on

struct program {
  const char* name;
  const char* path;
};

const program openmp_programs[] = {
    {"Serial", pi_test::locations::pi_serial},
    {"PartialSums", pi_test::locations::pi_partial_sums},
    {"LockedTerms", pi_test::locations::pi_locked_terms},
};

// Readable parameters in failure messages: the program by its file name,
// as the build folder's path would bury the rest.
void PrintTo(const team_request& request, std::ostream* os) {
  *os << "OMP_NUM_THREADS=" << request.value.value_or("(unset)");
  if (request.thread_limit)
    *os << " OMP_THREAD_LIMIT=" << *request.thread_limit;
}
void PrintTo(const program& prog, std::ostream* os) {
  *os << std::filesystem::path(prog.path).filename().string();
}

class TeamEnvironment
    : public ::testing::TestWithParam<std::tuple<program, team_request>> {};

TEST_P(TeamEnvironment, GreetsEveryThreadOfTheTeamFormedAndReports) {
  const auto& [prog, request] = GetParam();
  pi_compare::child_options options;
  options.env["OMP_NUM_THREADS"] = request.value;
  // Both would let the runtime shrink the team below the request, the limit
  // only where the case sets it.
  options.env["OMP_DYNAMIC"] = std::nullopt;
  options.env["OMP_THREAD_LIMIT"] = request.thread_limit;

  const pi_compare::child_result run =
      pi_compare::run_child(prog.path, options);
  EXPECT_EQ(run.exit_status, std::optional<int>(0));
  const auto checked =
      pi_test::check_output(run.out, pi_compare::frame_variant::openmp);
  ASSERT_TRUE(checked.ok()) << checked.problem;
  if (request.expected_team > 0) {
    EXPECT_EQ(checked.team_size, request.expected_team);
  }
  if (request.thread_limit) {
    EXPECT_LE(checked.team_size, std::stoi(*request.thread_limit));
  }
  EXPECT_NEAR(checked.result, pi_test::pi_to_double, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Teams, TeamEnvironment,
    ::testing::Combine(::testing::ValuesIn(openmp_programs),
                       ::testing::ValuesIn(team_requests)),
    [](const auto& test_info) {
      return std::string(std::get<0>(test_info.param).name) +
             std::get<1>(test_info.param).name;
    });

}  // namespace
