// The report parser against what printf writes, and against every near
// miss: each refusal must name its line and its reason.
#include "reading/report_parser.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

std::string replaced(std::string text, const std::string& from,
                     const std::string& to) {
  const std::size_t at = text.find(from);
  // A piece that is no longer in the report fails here by name. The replace below then throws
  // std::out_of_range for npos, so the unchanged report never goes on to the parser as if it held
  // the fault.
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// A report as the programs' printf calls write it.
std::string printed_report(double result, double cpu, double wtime,
                           double timeofday) {
  // The text takes under half of this: even a subnormal result with its three-digit exponent fits
  // the 24 columns, and a time of four digits its 12, so no line outgrows its field and snprintf
  // cuts nothing.
  std::vector<char> text(512);
  std::snprintf(text.data(), text.size(),
                "Hello World from thread = %d of threads %d\n"
                "computed pi = %24.16g\n"
                "CPU time (clock)                = %12.4g sec\n"
                "wall clock time (omp_get_wtime) = %12.4g sec\n"
                "wall clock time (gettimeofday)  = %12.4g sec\n",
                0, 1, result, cpu, wtime, timeofday);
  // The returned string is built up to the NUL that snprintf wrote, so the unused bytes of the
  // buffer do not become text after the report.
  return text.data();
}

// The times and the result are compared exactly, not within a tolerance: a decimal figure must
// become the same double that the compiler makes of the same literal.
TEST(ReportParser, ReadsBothVariants) {
  const auto plain = parse_report(plain_report);
  ASSERT_TRUE(plain.report) << plain.problem;
  // Lines count from 1, so 0 says that no line was at fault.
  EXPECT_EQ(plain.problem_line, 0U);
  EXPECT_EQ(plain.report->variant, frame_variant::plain);
  EXPECT_EQ(plain.report->result_text, "3.141592653589731");
  EXPECT_EQ(plain.report->cpu_seconds, 0.01411);
  // A plain report has no omp_get_wtime line, and that shows as an absent value rather than as a
  // time of 0.
  EXPECT_FALSE(plain.report->wtime_seconds);
  EXPECT_EQ(plain.report->timeofday_seconds, 0.01413);

  const auto openmp = parse_report(openmp_report);
  ASSERT_TRUE(openmp.report) << openmp.problem;
  EXPECT_EQ(openmp.report->variant, frame_variant::openmp);
  ASSERT_EQ(openmp.report->greetings.size(), 2U);
  // The first greeting kept is the first one printed, thread 1, not the lowest thread number.
  EXPECT_EQ(openmp.report->greetings[0].thread, 1);
  EXPECT_EQ(openmp.report->result, 3.141592653589923);
  // An absent value compares unequal to any number, so this also checks that the time is there.
  EXPECT_EQ(openmp.report->wtime_seconds, 0.007919);
  EXPECT_EQ(check_greetings(openmp.report->greetings, 2), "");
}

// Whatever finite value printf writes (a time not negative) reads back to
// the same value: the narrow and the extreme ends of both conversions.
TEST(ReportParser, ReadsBackEveryValuePrintfWrites) {
  // One seconds value makes all three times of a report: itself, its double and its triple.
  struct printed_case {
    double result;
    double seconds;
  };
  // The values reach zero with and without a sign, the smallest normal and subnormal doubles, and
  // a change in exponent width: 9.999e+99 doubled prints as 2e+100. DBL_MAX cannot be among them,
  // because to 16 digits it rounds up to 1.797693134862316e+308, which no double holds; the
  // refusal cases below have that figure.
  const printed_case cases[] = {
      {3.141592653589731, 0.0},     {-3.141592653589731, 1e-300},
      {-0.0, 123456789.0},          {0.1, 9.999e+99},
      {1e+300, 0.00012345},         {DBL_MIN, DBL_MIN},
      {DBL_TRUE_MIN, DBL_TRUE_MIN}, {1.0 / 3.0, 2.0 / 3.0},
  };
  // Each number is the value of the text printf wrote for it, each in its
  // own field: the three times differ, so that no two can be swapped.
  const auto printed = [](const char* format, double value) {
    std::vector<char> text(64);
    std::snprintf(text.data(), text.size(), format, value);
    return std::string(text.data());
  };
  for (const printed_case& c : cases) {
    const double cpu = c.seconds;
    const double wtime = c.seconds * 2;
    const double timeofday = c.seconds * 3;
    const std::string text = printed_report(c.result, cpu, wtime, timeofday);
    const auto parsed = parse_report(text);
    ASSERT_TRUE(parsed.report) << text << parsed.problem;
    const pi_compare::parsed_report& report = *parsed.report;
    // The format has no width here, since result_text holds the figure without the blanks that pad
    // its 24-column field.
    const std::string result = printed("%.16g", c.result);
    EXPECT_EQ(report.result_text, result);
    // The value to expect is that of the printed text, not c.result, because 16 digits do not pin
    // down every double.
    EXPECT_EQ(report.result, std::strtod(result.c_str(), nullptr)) << text;
    // -0.0 == 0.0 holds, so the comparison above would let a lost minus sign pass; only the sign
    // bit tells the two apart.
    EXPECT_EQ(std::signbit(report.result), std::signbit(c.result)) << text;
    // Four digits lose most of a value: 2.0 / 3.0 is printed as 0.6667, and the double nearest to
    // 0.6667 is what must come back, not two thirds.
    EXPECT_EQ(report.cpu_seconds,
              std::strtod(printed("%.4g", cpu).c_str(), nullptr))
        << text;
    ASSERT_TRUE(report.wtime_seconds);
    EXPECT_EQ(*report.wtime_seconds,
              std::strtod(printed("%.4g", wtime).c_str(), nullptr))
        << text;
    EXPECT_EQ(report.timeofday_seconds,
              std::strtod(printed("%.4g", timeofday).c_str(), nullptr))
        << text;
    ASSERT_EQ(report.greetings.size(), 1U);
    EXPECT_EQ(report.greetings[0].thread, 0);
    EXPECT_EQ(report.greetings[0].team, 1);
  }
}

// One fault each, at a known line, with the reason the message must give.
TEST(ReportParser, RefusesEveryOtherTextNamingLineAndReason) {
  // Seven blanks and 17 characters fill the 24 columns of the result. The figures put in its place
  // below are also 24 wide, so that the figure itself is at fault and not its alignment.
  const std::string pi_field = "       3.141592653589731";
  // The field what only names the case when an expectation fails; line is checked both against
  // problem_line and inside the message.
  struct refused_case {
    const char* what;
    std::string out;
    std::size_t line;
    std::string reason;  // the message after "line N: ", or its start
  };
  const refused_case cases[] = {
      {"nothing", "", 1, "the output is empty"},
      {"one empty line", "\n", 1, "neither a greeting nor the notice: ''"},
      {"no final newline", plain_report.substr(0, plain_report.size() - 1), 4,
       R"(the output stops without ending this line in \n)"},
      {"CRLF line endings", replaced(plain_report, "sec\n", "sec\r\n"), 3,
       R"(ends in \r\n, where the programs end every line in \n alone)"},
      {"a lone CR ending a line",
       replaced(plain_report, "OpenMP\n", "OpenMP\r"), 1,
       R"(holds a carriage return (\r))"},
      {"a CR inside a line", replaced(plain_report, "(clock)", "(clo\rck)"), 3,
       R"(holds a carriage return (\r))"},
      {"misspelt greeting",
       replaced(openmp_report, "Hello World", "Hello world"), 1,
       "neither a greeting nor the notice: 'Hello world from thread"},
      {"thread number beyond int",
       replaced(openmp_report, "thread = 1 of", "thread = 99999999999 of"), 1,
       "greeting: thread number out of the range of int: '99999999999'"},
      {"leading zero in the thread number",
       replaced(openmp_report, "thread = 0 of", "thread = 00 of"), 2,
       "greeting: thread number not as printf's %d writes it: '00', where "
       "printf writes '0'"},
      {"plus sign in the team size",
       replaced(openmp_report, "threads 2\nHello", "threads +2\nHello"), 1,
       "greeting: team size not as printf's %d writes it: '+2'"},
      {"minus zero as the thread number",
       replaced(openmp_report, "thread = 0 of", "thread = -0 of"), 2,
       "greeting: thread number not as printf's %d writes it: '-0'"},
      {"blank after the team size",
       replaced(openmp_report, "threads 2\nHello", "threads 2 \nHello"), 1,
       "greeting: team size not a whole number: '2 '"},
      {"greeting without its middle",
       replaced(openmp_report, "1 of threads 2", "1 of 2"), 1,
       "greeting without \" of threads \""},
      {"result not in its 24-column field",
       replaced(plain_report, "=        3.14", "= 3.14"), 2,
       "computed pi: not as printf's %24.16g writes it: '3.141592653589731', "
       "where printf writes '" +
           pi_field + "'"},
      {"result with a plus sign",
       replaced(plain_report, "       3.14", "      +3.14"), 2,
       "computed pi: not as printf's %24.16g writes it: '      "
       "+3.141592653589731'"},
      {"result as a hex float",
       replaced(plain_report, pi_field, "    0x1.921fb54442d18p+1"), 2,
       "computed pi: not a decimal number: '    0x1.921fb54442d18p+1'"},
      {"result NaN",
       replaced(plain_report, pi_field, std::string(21, ' ') + "nan"), 2,
       "computed pi: not a finite number: '"},
      {"result infinite",
       replaced(plain_report, pi_field, std::string(20, ' ') + "-inf"), 2,
       "computed pi: not a finite number: '"},
      {"result beyond a double",
       replaced(plain_report, pi_field, "  1.797693134862316e+308"), 2,
       "computed pi: out of the range of a double: '"},
      {"label moved off column 33",
       replaced(plain_report, "(clock)                =", "(clock) ="), 3,
       "expected the CPU time line, found 'CPU time (clock) =      0.01411 "
       "sec'"},
      {"not a number", replaced(plain_report, "0.01411", "0.0abcd"), 3,
       "CPU time: not a decimal number: '     0.0abcd sec'"},
      {"negative time", replaced(plain_report, "     0.01411", "    -0.01411"),
       3, "CPU time: negative time: '    -0.01411 sec'"},
      {"minus zero time",
       replaced(plain_report, "     0.01411", "          -0"), 3,
       "CPU time: negative time: '          -0 sec'"},
      {"time NaN", replaced(plain_report, "     0.01413", "         nan"), 4,
       "wall clock time (gettimeofday): not a finite number: '         nan "
       "sec'"},
      {"time -NaN", replaced(plain_report, "     0.01413", "        -nan"), 4,
       "wall clock time (gettimeofday): not a finite number"},
      {"time infinite", replaced(plain_report, "     0.01413", "         inf"),
       4, "wall clock time (gettimeofday): not a finite number"},
      {"trailing zero printf drops",
       replaced(plain_report, "     0.01411", "    0.014110"), 3,
       "CPU time: not as printf's %12.4g writes it: '    0.014110 sec', "
       "where printf writes '     0.01411 sec'"},
      {"exponent of one digit",
       replaced(plain_report, "     0.01411", "     1.4e-2"), 3,
       "CPU time: not as printf's %12.4g writes it: '     1.4e-2 sec'"},
      {"upper-case exponent",
       replaced(plain_report, "     0.01411", "   1.411E-02"), 3,
       "CPU time: not as printf's %12.4g writes it"},
      {"one blank too many",
       replaced(plain_report, "     0.01411", "      0.01411"), 3,
       "CPU time: not as printf's %12.4g writes it"},
      {"no unit", replaced(plain_report, "0.01411 sec", "0.01411 s"), 3,
       "CPU time: no \" sec\" after the value: '     0.01411 s'"},
      {"blank after the unit",
       replaced(plain_report, "0.01411 sec", "0.01411 sec "), 3,
       "CPU time: no \" sec\" after the value"},
      {"missing line",
       replaced(openmp_report,
                "wall clock time (omp_get_wtime) =     0.007919 sec\n", ""),
       5,
       "the wall clock time (omp_get_wtime) line is missing: the wall clock "
       "time (gettimeofday) line stands in its place"},
      {"output cut after the CPU time",
       plain_report.substr(0, plain_report.rfind("wall")), 4,
       "the output ends where the wall clock time (gettimeofday) line belongs"},
      {"only the greetings",
       openmp_report.substr(0, openmp_report.find("computed")), 3,
       "the output ends where the computed pi line belongs"},
      {"plain report with an omp_get_wtime line",
       replaced(plain_report,
                "CPU time (clock)                =      0.01411 sec\n",
                "CPU time (clock)                =      0.01411 sec\n"
                "wall clock time (omp_get_wtime) =      0.01413 sec\n"),
       4,
       "expected the wall clock time (gettimeofday) line, found 'wall clock "
       "time (omp_get_wtime) ="},
      {"greeting after the notice",
       replaced(plain_report, "OpenMP\n",
                "OpenMP\nHello World from thread = 0 of threads 1\n"),
       2, "expected the computed pi line, found 'Hello World"},
      {"notice after a greeting",
       "Hello World from thread = 0 of threads 1\n" + plain_report, 2,
       "expected the computed pi line, found 'This program"},
      {"greeting after the report",
       openmp_report + "Hello World from thread = 2 of threads 2\n", 7,
       "text after the report: 'Hello World from thread = 2 of threads 2'"},
      {"empty line after the report", plain_report + "\n", 5,
       "text after the report: ''"},
  };
  for (const refused_case& c : cases) {
    const auto parsed = parse_report(c.out);
    EXPECT_FALSE(parsed.report) << c.what;
    EXPECT_EQ(parsed.problem_line, c.line) << c.what << ": " << parsed.problem;
    const std::string expected =
        "line " + std::to_string(c.line) + ": " + c.reason;
    // Only as much of the message as the case spells out is compared, so a reason may stop before
    // a long quotation. A message shorter than that is taken whole and simply differs.
    EXPECT_EQ(parsed.problem.substr(0, expected.size()), expected) << c.what;
  }
}

// Whatever bytes the output holds, the message quoting them is printable
// ASCII, and long lines are cut short.
TEST(ReportParser, QuotesOutputAsPrintableAscii) {
  // The two bytes of the accented letter are escaped one by one. The backslash becomes \x5C, so
  // that a backslash in the output cannot be mistaken for the start of an escape.
  const auto escaped = parse_report("\x1b[2J caf\xC3\xA9 \xFF \\ \x7F\x01\n");
  EXPECT_EQ(escaped.problem,
            "line 1: neither a greeting nor the notice: "
            "'\\x1B[2J caf\\xC3\\xA9 \\xFF \\x5C \\x7F\\x01'");

  // The length 7 is needed: without it the string would end at the NUL and hold only "(cl".
  const auto nul = parse_report(
      replaced(plain_report, "(clock)", std::string("(cl\0ck)", 7)));
  // The text after the NUL must still be quoted, which shows that the line is not handled as a C
  // string.
  EXPECT_EQ(nul.problem,
            "line 3: expected the CPU time line, found 'CPU time "
            "(cl\\x00ck)                =      0.01411 sec'");

  // Of the 1000 bytes 160 are quoted, and the other 840 are counted without the newline.
  const auto long_line = parse_report(std::string(1000, 'x') + "\n");
  EXPECT_EQ(long_line.problem, "line 1: neither a greeting nor the notice: '" +
                                   std::string(160, 'x') +
                                   "' (and 840 bytes more)");
}

// The largest team pi_compare asks for, in the order the threads came.
TEST(ReportParser, ReadsTheGreetingsOfALargeTeam) {
  constexpr int team = 4096;
  std::string out;
  for (int thread = team - 1; thread >= 0; --thread) {
    out += "Hello World from thread = " + std::to_string(thread) +
           " of threads " + std::to_string(team) + "\n";
  }
  // The rest of the report starts at the result line, which leaves out the two greetings of
  // openmp_report, as they name a team of 2.
  out += openmp_report.substr(openmp_report.find("computed"));
  const auto parsed = parse_report(out);
  ASSERT_TRUE(parsed.report) << parsed.problem;
  EXPECT_EQ(parsed.report->greetings.size(), std::size_t{team});
  EXPECT_EQ(parsed.report->greetings.front().thread, team - 1);
  EXPECT_EQ(check_greetings(parsed.report->greetings, team), "");

  const auto broken =
      parse_report(replaced(out, "thread = 17 of", "thread = 017 of"));
  EXPECT_EQ(broken.problem_line, std::size_t{team - 17});
}

// check_greetings works on lines already parsed, so the cases can be built by hand, each as a
// thread number and the team size it printed.
TEST(ReportParser, GreetingsMustCoverTheTeamOnce) {
  using lines = std::vector<pi_compare::greeting_line>;
  struct greeting_case {
    lines greetings;
    // 0 asks for no particular size: the three lines of a team of 3 hold with it, as they do with
    // 3.
    int expected_team;
    const char* problem;  // "" when they hold
  };
  // The number of lines alone is not enough: two lines for a team of 2 are still refused when
  // thread 0 comes twice, when a number lies outside 0 to 1, or when the lines name different
  // teams. A complete team of 1 is refused when 4 threads were asked for.
  const greeting_case cases[] = {
      {{{0, 1}}, 1, ""},
      {{{2, 3}, {0, 3}, {1, 3}}, 3, ""},
      {{{2, 3}, {0, 3}, {1, 3}}, 0, ""},
      {{{0, 3}, {1, 3}}, 3, "2 greeting lines for a team of 3"},
      {{{0, 2}, {0, 2}}, 2, "thread 0 greets twice"},
      {{{0, 2}, {1, 3}}, 2, "disagree"},
      {{{0, 2}, {2, 2}}, 2, "thread 2 greets in a team of 2"},
      {{{-1, 2}, {1, 2}}, 2, "thread -1 greets in a team of 2"},
      {{{0, 1}}, 4, "a team of 1 where 4 threads were asked for"},
      {{}, 1, "no greeting line"},
  };
  for (const greeting_case& c : cases) {
    const std::string problem = check_greetings(c.greetings, c.expected_team);
    // The empty problem needs its own branch, because find("") succeeds at position 0 in any
    // message and would let a refusal pass.
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

}  // namespace
