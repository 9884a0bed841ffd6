// How many times a text holds a part, for the tests that count what an
// output says.
#pragma once

#include <cstddef>
#include <string>

namespace pi_test {

// Occurrences that do not overlap, counted from the start.
inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

}  // namespace pi_test
