// pi by the midpoint rule, every term added in the main thread.  Built with
// OpenMP (pi_serial) only the frame changes: the team greets and omp_get_wtime
// is read as well; the sum is the same to the bit.
#include "midpoint_rule.hpp"
#include "run_frame.hpp"

int main() {
  return pi::run_measured([] {
    const double width = pi::interval_width();
    double sum = 0.0;
    sum = pi::add_terms(sum, 1, pi::n, width);
    return width * sum;
  });
}
