// The time since a moment on the steady clock, which no change of the
// system's date moves: what every wait and every sweep is timed by.
#pragma once

#include <chrono>

namespace pi_compare {

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace pi_compare
