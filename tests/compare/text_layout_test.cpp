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

}  // namespace
