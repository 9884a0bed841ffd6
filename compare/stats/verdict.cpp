// Judging a time ratio by its interval and the threshold.
#include "stats/verdict.hpp"

namespace pi_compare {

const char* verdict_name(change_verdict verdict) {
  switch (verdict) {
    case change_verdict::slower:
      return "slower";
    case change_verdict::faster:
      return "faster";
    case change_verdict::no_change:
      return "no change";
    case change_verdict::inconclusive:
      break;
  }
  return "inconclusive";
}

change_verdict judge(double ratio, const interval& bounds, double threshold) {
  if (bounds.low > 1.0 && ratio > 1.0 + threshold) {
    return change_verdict::slower;
  }
  if (bounds.high < 1.0 && ratio < 1.0 - threshold) {
    return change_verdict::faster;
  }
  if (bounds.low >= 1.0 - threshold && bounds.high <= 1.0 + threshold) {
    return change_verdict::no_change;
  }
  return change_verdict::inconclusive;
}

double detectable_change(const interval& bounds) {
  return (bounds.high - bounds.low) / 2.0;
}

}  // namespace pi_compare
