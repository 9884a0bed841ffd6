/*
 * Checks the order statistics of small samples against hand-worked values, and which team lists
 * the option parser accepts or refuses.
 */
#include "stats/intervals.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "options/options.hpp"

namespace {

TEST(Statistics, OrderStatisticsOfSmallSamples) {
  struct stats_case {
    std::vector<double> values;
    double min, q1, median, q3, max;
  };
  // Quartiles interpolate linearly at position p * (n - 1) of the sorted values: for 1, 2, 3, 4,
  // q1 sits at 0.75, giving 1.75. Inputs come unsorted too.
  const stats_case cases[] = {
      {{4.0}, 4, 4, 4, 4, 4},
      {{3.0, 1.0}, 1, 1.5, 2, 2.5, 3},
      {{5.0, 1.0, 3.0}, 1, 2, 3, 4, 5},
      {{4.0, 1.0, 3.0, 2.0}, 1, 1.75, 2.5, 3.25, 4},
      {{7.0, 1.0, 3.0, 5.0, 9.0}, 1, 3, 5, 7, 9},
      {{2.0, 2.0, 2.0, 10.0}, 2, 2, 2, 4, 10},
  };
  for (const stats_case& c : cases) {
    const pi_compare::order_statistics s = pi_compare::summarize(c.values);
    EXPECT_EQ(s.count, c.values.size());
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.q1, c.q1);
    EXPECT_DOUBLE_EQ(s.median, c.median);
    EXPECT_DOUBLE_EQ(s.q3, c.q3);
    EXPECT_DOUBLE_EQ(s.max, c.max);
    EXPECT_DOUBLE_EQ(s.iqr(), c.q3 - c.q1);
  }
  // An empty sample must yield a count of zero.
  EXPECT_EQ(pi_compare::summarize({}).count, 0U);
}

TEST(TeamList, AcceptsListsAndRangesOnly) {
  using teams = std::vector<int>;
  EXPECT_EQ(pi_compare::parse_team_list("1,2,4", 64), (teams{1, 2, 4}));
  EXPECT_EQ(pi_compare::parse_team_list("1-4", 64), (teams{1, 2, 3, 4}));
  // The repeated 2 is dropped.
  EXPECT_EQ(pi_compare::parse_team_list("2-3,8,2", 64), (teams{2, 3, 8}));
  // 65 fails only for exceeding the limit of 64 passed below.
  for (const char* bad :
       {"", "0", "abc", "1,,2", "4-2", "1-", "-3", "2.5", "65", "1,2,", " 1"}) {
    EXPECT_FALSE(pi_compare::parse_team_list(bad, 64)) << "'" << bad << "'";
  }
}

}  // namespace
