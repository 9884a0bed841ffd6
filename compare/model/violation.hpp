// A run that broke what every run of the four programs must show.
#pragma once

#include <cstddef>
#include <string>

namespace pi_compare {

struct violation {
  std::string invariant;  // a short name, stable for scripts
  std::size_t run = 0;    // index into the sweep's records
  std::string detail;
};

}  // namespace pi_compare
