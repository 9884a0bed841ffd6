// Text laid out for people: colour codes take no columns, so that a
// coloured line wraps where the same words uncoloured do, and every figure
// with its interval reads one way, with one dash.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/printable_text.hpp"
#include "writing/figure_text.hpp"

namespace {

TEST(TextLayout, ColourCodesTakeNoColumns) {
  struct width_case {
    const char* text;
    std::size_t columns;
  };
  const std::vector<width_case> cases = {
      {"7.49×", 5},
      {"\033[1m7.49×\033[0m", 5},
      {"\033[1m\033[0m\033[31m", 0},
      {"a\033[0;31mb", 2},
  };
  for (const width_case& c : cases) {
    EXPECT_EQ(pi_compare::display_width(c.text), c.columns) << c.text;
  }
}

TEST(TextLayout, AColouredLineWrapsWhereThePlainOneDoes) {
  const std::string plain =
      "one critical entry costs 11.5 (11.4–11.7) alone and 234 (196–255) "
      "among 15 threads, far more than the partial sums pay";
  static const std::regex figure(R"(([0-9][^ ]*))");
  const std::string coloured =
      std::regex_replace(plain, figure, "\033[1m$1\033[0m\033[31m");
  static const std::regex codes("\033\\[[0-9;]*m");
  for (const std::size_t width : {20U, 33U, 80U}) {
    SCOPED_TRACE(width);
    const std::string wrapped = pi_compare::wrapped(coloured, width, 0, 2);
    EXPECT_EQ(std::regex_replace(wrapped, codes, ""),
              pi_compare::wrapped(plain, width, 0, 2));
  }
}

TEST(TextLayout, AFigureAndItsIntervalReadOneWay) {
  using pi_compare::figure_with_interval;
  using pi_compare::interval;
  const interval bounds{7.314, 7.781};
  EXPECT_EQ(figure_with_interval(7.49, bounds, "×"), "7.49× (7.31–7.78)");
  EXPECT_EQ(figure_with_interval(7.49, bounds, "×", true), "7.49×");
  EXPECT_EQ(figure_with_interval(7.49, std::nullopt, ""), "7.49");
  EXPECT_EQ(figure_with_interval(7.49, bounds, "", false, pi_compare::fixed<3>),
            "7.490 (7.314–7.781)");
  EXPECT_EQ(pi_compare::interval_text(bounds, pi_compare::significant),
            "7.31–7.78");
}

// A median's interval reads as ± while it lies about evenly around the
// median, and as the interval itself once one side is more than twice the
// other, in the median's unit.
TEST(TextLayout, ALopsidedIntervalIsShownAsAnInterval) {
  struct median_case {
    double seconds;
    pi_compare::interval bounds;
    const char* text;
  };
  const std::vector<median_case> cases = {
      {9.02e-3, {8.94e-3, 9.10e-3}, "9.02 ms ±0.9%"},
      {14.2e-3, {14.2e-3, 14.2e-3}, "14.2 ms ±0.0%"},
      {1.5, {1.0, 2.0}, "1.50 s ±33%"},
      // Twice as long above as below: still even enough for a ±.
      {1.0, {0.5, 2.0}, "1.00 s ±75%"},
      {1.0, {0.5, 2.01}, "1.00 s (0.500–2.01)"},
      {1.0, {0.4, 2.0}, "1.00 s ±80%"},
      {1.0, {0.0, 1.49}, "1.00 s (0–1.49)"},
      {6.87e-3, {3.78e-3, 35.9e-3}, "6.87 ms (3.78–35.9)"},
      {850e-6, {400e-6, 900e-6}, "850 us (400–900)"},
  };
  for (const median_case& c : cases) {
    EXPECT_EQ(pi_compare::duration_with_interval(c.seconds, c.bounds), c.text);
  }
}

TEST(TextLayout, ACountAgreesWithItsNoun) {
  using pi_compare::count_phrase;
  EXPECT_EQ(count_phrase(1, "thread"), "1 thread");
  EXPECT_EQ(count_phrase(0, "run"), "0 runs");
  EXPECT_EQ(count_phrase(15, "warm-up"), "15 warm-ups");
  EXPECT_EQ(count_phrase(1, "entry", "entries"), "1 entry");
  EXPECT_EQ(count_phrase(2, "entry", "entries"), "2 entries");
  EXPECT_EQ(pi_compare::threads_phrase(1), "1 thread");
}

// Wherever the wrapping breaks, a figure keeps its unit on its line.
TEST(TextLayout, AFigureKeepsItsUnitWhereverTheLineBreaks) {
  const std::string text =
      "a 95 % interval within 40 s, 12.5 ms; or 3 s) and s alone";
  for (std::size_t width = 4; width <= text.size(); ++width) {
    SCOPED_TRACE(width);
    const std::string lines = pi_compare::wrapped(text, width);
    for (const char* together : {"95 %", "40 s,", "12.5 ms;", "3 s)"}) {
      EXPECT_NE(lines.find(together), std::string::npos) << lines;
    }
  }
  // A unit's letters after a word that is no figure are words of their own.
  EXPECT_EQ(pi_compare::wrapped("and s alone", 4), "and\ns\nalone\n");
}

}  // namespace
