// Clock readings and the elapsed times derived from them.
#pragma once

#include <cstdint>

namespace pi {

// POSIX fixes clock() at a million ticks per second.
constexpr double clock_ticks_per_second = 1000000.0;

struct timeofday_reading {
  std::int64_t seconds;
  std::int64_t microseconds;
};

inline double cpu_seconds(std::int64_t start_ticks, std::int64_t stop_ticks) {
  return static_cast<double>(stop_ticks - start_ticks) / clock_ticks_per_second;
}

// The microsecond difference is left unnormalised: when it is negative the
// whole-second difference is one too large by exactly the amount it lacks.
inline double timeofday_seconds(timeofday_reading start,
                                timeofday_reading stop) {
  return static_cast<double>(stop.seconds - start.seconds) +
         1e-6 * static_cast<double>(stop.microseconds - start.microseconds);
}

}  // namespace pi
