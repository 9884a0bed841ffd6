#include "report_parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using pi_compare::check_greetings;
using pi_compare::frame_variant;
using pi_compare::parse_report;

const std::string plain_report =
    "This program is not compiled with OpenMP\n"
    "computed pi =        3.141592653589731\n"
    "CPU time (clock)                =      0.01411 sec\n"
    "wall clock time (gettimeofday)  =      0.01413 sec\n";

const std::string openmp_report =
    "Hello World from thread = 1 of threads 2\n"
    "Hello World from thread = 0 of threads 2\n"
    "computed pi =        3.141592653589923\n"
    "CPU time (clock)                =      0.01508 sec\n"
    "wall clock time (omp_get_wtime) =     0.007919 sec\n"
    "wall clock time (gettimeofday)  =     0.007922 sec\n";

TEST(ReportParser, ReadsBothVariants) {
  const auto plain = parse_report(plain_report);
  ASSERT_TRUE(plain.report) << plain.problem;
  EXPECT_EQ(plain.report->variant, frame_variant::plain);
  EXPECT_EQ(plain.report->result_text, "3.141592653589731");
  EXPECT_EQ(plain.report->cpu_seconds, 0.01411);
  EXPECT_FALSE(plain.report->wtime_seconds);
  EXPECT_EQ(plain.report->timeofday_seconds, 0.01413);

  const auto openmp = parse_report(openmp_report);
  ASSERT_TRUE(openmp.report) << openmp.problem;
  EXPECT_EQ(openmp.report->variant, frame_variant::openmp);
  ASSERT_EQ(openmp.report->greetings.size(), 2U);
  EXPECT_EQ(openmp.report->greetings[0].thread, 1);
  EXPECT_EQ(openmp.report->result, 3.141592653589923);
  EXPECT_EQ(openmp.report->wtime_seconds, 0.007919);
  EXPECT_EQ(check_greetings(openmp.report->greetings, 2), "");
}

TEST(ReportParser, RejectsEveryBrokenLayout) {
  auto replace = [](std::string text, const std::string& from,
                    const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  struct broken_case {
    const char* what;
    std::string out;
    const char* problem;
  };
  const broken_case cases[] = {
      {"nothing", "", "newline"},
      {"no final newline", plain_report.substr(0, plain_report.size() - 1),
       "newline"},
      {"result not in its 24-column field",
       replace(plain_report, "=        3.14", "= 3.14"),
       "malformed computed pi"},
      {"label moved off column 33",
       replace(plain_report, "(clock)                =", "(clock) ="),
       "malformed CPU time"},
      {"not a number", replace(plain_report, "0.01411", "0.0abcd"),
       "malformed CPU time"},
      {"missing line",
       replace(openmp_report,
               "wall clock time (omp_get_wtime) =     0.007919 sec\n", ""),
       "expected 4 report lines"},
      {"plain report with an omp_get_wtime line",
       replace(plain_report,
               "CPU time (clock)                =      0.01411 sec\n",
               "CPU time (clock)                =      0.01411 sec\n"
               "wall clock time (omp_get_wtime) =      0.01413 sec\n"),
       "expected 3 report lines"},
      {"greeting misspelt",
       replace(openmp_report, "Hello World", "Hello world"),
       "neither a greeting nor the notice"},
      {"thread number beyond int",
       replace(openmp_report, "thread = 1 of", "thread = 99999999999 of"),
       "out of range"},
      {"greeting after the report",
       openmp_report + "Hello World from thread = 2 of threads 2\n",
       "expected 4 report lines"},
  };
  for (const broken_case& c : cases) {
    const auto parsed = parse_report(c.out);
    EXPECT_FALSE(parsed.report) << c.what;
    EXPECT_NE(parsed.problem.find(c.problem), std::string::npos)
        << c.what << ": " << parsed.problem;
  }
}

TEST(ReportParser, GreetingsMustCoverTheTeamOnce) {
  using lines = std::vector<pi_compare::greeting_line>;
  struct greeting_case {
    lines greetings;
    int expected_team;
    const char* problem;  // "" when they hold
  };
  const greeting_case cases[] = {
      {{{0, 1}}, 1, ""},
      {{{2, 3}, {0, 3}, {1, 3}}, 3, ""},
      {{{2, 3}, {0, 3}, {1, 3}}, 0, ""},
      {{{0, 3}, {1, 3}}, 3, "2 greeting lines for a team of 3"},
      {{{0, 2}, {0, 2}}, 2, "thread 0 greets twice"},
      {{{0, 2}, {1, 3}}, 2, "disagree"},
      {{{0, 2}, {2, 2}}, 2, "thread 2 greets in a team of 2"},
      {{{0, 1}}, 4, "a team of 1 where 4 threads were asked for"},
      {{}, 1, "no greeting line"},
  };
  for (const greeting_case& c : cases) {
    const std::string problem = check_greetings(c.greetings, c.expected_team);
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

}  // namespace
