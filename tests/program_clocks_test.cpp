// What the programs' clocks say, held to what else is known of the run:
// the two wall clocks of one report time the same stretch, every time is
// printed to its four significant digits, and the partial-sum kernel with
// one thread costs what the serial kernel costs. Each verdict takes the
// median of a few runs, or the best of them, and a bound many times what a
// correct program shows, so that a loaded machine slows the runs without
// changing the verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "reading/report_parser.hpp"
#include "support/locations.hpp"
#include "support/program_output.hpp"

namespace {

constexpr int runs_each = 5;

pi_compare::parsed_report report_of(const std::string& path, int team,
                                    std::string* out = nullptr) {
  const pi_compare::child_result run = pi_test::run_with_team(path, team);
  EXPECT_EQ(run.exit_status, std::optional<int>(0));
  const pi_compare::parse_outcome parsed = pi_compare::parse_report(run.out);
  EXPECT_TRUE(parsed.report) << parsed.problem << "\n" << run.out;
  if (out != nullptr) *out = run.out;
  return parsed.report.value_or(pi_compare::parsed_report{});
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both wall clocks are read back to back around the same kernel, so they
// differ by the reads' own microseconds and the print's rounding (a few
// microseconds at four digits). Starting one before the greeting would time
// the team's start-up too: half a millisecond and more at eight threads,
// even on two cores.
TEST(ProgramClocks, BothWallClocksTimeTheSameStretchAtATeamOfEight) {
  for (const char* path :
       {pi_test::locations::pi_serial, pi_test::locations::pi_partial_sums}) {
    SCOPED_TRACE(path);
    std::vector<double> gaps;
    std::vector<double> wtimes;
    for (int k = 0; k < runs_each; ++k) {
      const pi_compare::parsed_report report = report_of(path, 8);
      ASSERT_TRUE(report.wtime_seconds);
      gaps.push_back(
          std::fabs(report.timeofday_seconds - *report.wtime_seconds));
      wtimes.push_back(*report.wtime_seconds);
    }
    const double allowed = 50e-6 + 0.005 * median(wtimes);
    EXPECT_LE(median(gaps), allowed)
        << "gettimeofday and omp_get_wtime differ by a median "
        << median(gaps) * 1e3 << " ms";
  }
}

// The significant digits of a time as printed ("0.01234" has four,
// "1.2e-05" two).
int significant_digits(const std::string& printed) {
  int digits = 0;
  bool leading = true;
  for (const char c : printed) {
    if (c == 'e') break;
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) continue;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

// Every time line is printed with four significant digits; a run's time
// ends in a zero one time in ten, so over eight runs each line shows all
// four unless its format has fewer.
TEST(ProgramClocks, EveryTimeIsPrintedToFourSignificantDigits) {
  const std::string lines[] = {"CPU time (clock)                = ",
                               "wall clock time (omp_get_wtime) = ",
                               "wall clock time (gettimeofday)  = "};
  int most[3] = {0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    std::string out;
    report_of(pi_test::locations::pi_serial, 1, &out);
    for (std::size_t line = 0; line < 3; ++line) {
      const std::size_t at = out.find(lines[line]);
      ASSERT_NE(at, std::string::npos) << out;
      const std::size_t from =
          out.find_first_not_of(' ', at + lines[line].size());
      const std::string figure = out.substr(from, out.find(' ', from) - from);
      most[line] = std::max(most[line], significant_digits(figure));
    }
  }
  for (std::size_t line = 0; line < 3; ++line) {
    EXPECT_EQ(most[line], 4) << lines[line];
  }
}

// With one thread the partial-sum kernel is the serial loop and one
// critical entry; a lock taken for every term costs ten times the loop and
// more on either runtime. Processor time leaves out the waits of a busy
// machine.
TEST(ProgramClocks, PartialSumsWithOneThreadCostWhatTheSerialKernelCosts) {
  std::vector<double> serial;
  std::vector<double> partial;
  for (int k = 0; k < runs_each; ++k) {
    serial.push_back(report_of(pi_test::locations::pi_serial, 1).cpu_seconds);
    partial.push_back(
        report_of(pi_test::locations::pi_partial_sums, 1).cpu_seconds);
  }
  EXPECT_LE(median(partial), 3.0 * median(serial))
      << "pi_partial_sums " << median(partial) << " s, pi_serial "
      << median(serial) << " s of processor time";
}

}  // namespace
