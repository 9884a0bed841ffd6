// The six verdicts on a time ratio (new over old), from its interval and
// the smallest change worth a word; and Holm's step-down adjustment of
// p-values, so that a decision taken over many cells at once keeps its
// error rate for all of them together.
#pragma once

#include <string>
#include <vector>

#include "stats/intervals.hpp"

namespace pi_compare {

// slower / faster: the interval lies wholly beyond 1 + threshold
// (1 - threshold), so the change is more than the threshold even after its
// measurement error. no_change: the interval lies wholly within
// 1 +- threshold, an equivalence the data show rather than one assumed.
// slightly_slower / slightly_faster: the interval excludes 1 but reaches
// past the threshold on the far side, so a change is shown but not one as
// large as the threshold; it never fails a sweep. inconclusive: anything
// else, such as an interval that takes in 1 and reaches past the
// threshold, or no interval at all.
enum class change_verdict {
  slower,
  faster,
  no_change,
  inconclusive,
  slightly_slower,
  slightly_faster
};

// "slower", "faster", "no change", "inconclusive", and "slower (not shown
// beyond 5%)" / "faster (not shown beyond 5%)" with the threshold (a fraction)
// in it: the words of every output.
std::string verdict_name(change_verdict verdict, double threshold);

// Whether more runs could still change the verdict into one that settles
// the question: inconclusive, or a change shown whose size against the
// threshold is not.
bool undecided(change_verdict verdict);

// threshold is a fraction (0.05 for 5 %); the interval's ends count as
// inside it.
change_verdict judge(double ratio, const interval& bounds, double threshold);

// The smallest change this interval lets one see: its half-width, as a
// fraction of the old time (0.12 for +-12 %).
double detectable_change(const interval& bounds);

// The family-wise error rate a sweep's exit status is decided at.
inline constexpr double family_error_rate = 0.05;

// Holm-adjusted p-values, in the order given: sorted ascending, the k-th
// smallest (1-based, of m) becomes the largest of (m - j + 1) p_(j) over
// j <= k, at most 1. Rejecting every hypothesis whose adjusted p-value is
// at most alpha rejects any true one with probability at most alpha,
// whatever the dependence between the tests.
std::vector<double> holm_adjusted(const std::vector<double>& p_values);

}  // namespace pi_compare
