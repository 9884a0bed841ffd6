// pi by the midpoint rule, the team summing contiguous blocks into private
// partial sums: the critical construct is entered once per thread, not once
// per term.
#include "midpoint_rule.hpp"
#include "run_frame.hpp"

int main() {
  return pi::run_measured([] {
    const double width = pi::interval_width();
    double sum = 0.0;
#pragma omp parallel default(none) shared(sum, width)
    {
      double partial_sum = 0.0;
      // The implicit barrier at the loop's end lets every block finish
      // before any thread takes the lock.
#pragma omp for schedule(static)
      for (std::int32_t i = 1; i <= pi::n; ++i) {
        partial_sum += pi::term(i, width);
      }
#pragma omp critical
      sum += partial_sum;
    }
    return width * sum;
  });
}
