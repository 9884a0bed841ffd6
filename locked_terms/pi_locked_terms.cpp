// pi by the midpoint rule, every single term computed and added to the shared
// sum under the critical construct: n lock entries per run, contended by the
// whole team.  Only the midpoint is computed outside the lock.
#include "midpoint_rule.hpp"
#include "run_frame.hpp"

int main() {
  return pi::run_measured([] {
    const double width = pi::interval_width();
    double sum = 0.0;
#pragma omp parallel for schedule(static) default(none) shared(sum, width)
    for (std::int32_t i = 1; i <= pi::n; ++i) {
      const double x = pi::midpoint(i, width);
#pragma omp critical
      sum += pi::integrand(x);
    }
    return width * sum;
  });
}
