// The frame every program runs its kernel section in: greeting (or, without
// OpenMP, a notice), start readings, the kernel section, stop readings in the
// reverse order, report.  Which variant is built follows _OPENMP.
#pragma once

#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "elapsed_time.hpp"

namespace pi {

inline timeofday_reading read_timeofday() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return {static_cast<std::int64_t>(now.tv_sec),
          static_cast<std::int64_t>(now.tv_usec)};
}

inline std::int64_t read_clock() {
  return static_cast<std::int64_t>(std::clock());
}

// One printf per thread: stdio locks the stream per call, so lines never mix.
inline void greet() {
#ifdef _OPENMP
#pragma omp parallel
  std::printf("Hello World from thread = %d of threads %d\n",
              omp_get_thread_num(), omp_get_num_threads());
#else
  std::puts("This program is not compiled with OpenMP");
#endif
}

// Stops the compiler from moving the kernel section's work past the stop
// readings: the result must be computed before this point, and the
// memory clobber keeps the point itself between the surrounding clock calls.
inline void settle(double value) { asm volatile("" : : "g"(value) : "memory"); }

// The report is only worth something if it arrived: a full disk or a closed
// descriptor must not pass for success.
inline int finish_output() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error = errno;
  // Only the main thread runs here, outside every parallel region.
  std::fprintf(stderr, "%s: cannot write standard output: %s\n",
               program_invocation_short_name,
               std::strerror(error));  // NOLINT(concurrency-mt-unsafe)
  return 1;
}

template <typename KernelSection>
int run_measured(KernelSection kernel_section) {
  greet();

  const timeofday_reading timeofday_start = read_timeofday();
#ifdef _OPENMP
  const double wtime_start = omp_get_wtime();
#endif
  const std::int64_t clock_start = read_clock();

  const double result = kernel_section();
  settle(result);

  const std::int64_t clock_stop = read_clock();
#ifdef _OPENMP
  const double wtime_stop = omp_get_wtime();
#endif
  const timeofday_reading timeofday_stop = read_timeofday();

  std::printf("computed pi = %24.16g\n", result);
  std::printf("CPU time (clock)                = %12.4g sec\n",
              cpu_seconds(clock_start, clock_stop));
#ifdef _OPENMP
  std::printf("wall clock time (omp_get_wtime) = %12.4g sec\n",
              wtime_stop - wtime_start);
#endif
  std::printf("wall clock time (gettimeofday)  = %12.4g sec\n",
              timeofday_seconds(timeofday_start, timeofday_stop));
  return finish_output();
}

}  // namespace pi
