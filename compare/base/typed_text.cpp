// Edit distances between short names.
#include "base/typed_text.hpp"

#include <algorithm>
#include <limits>

namespace pi_compare {
namespace {

// Optimal string alignment distance: Levenshtein with adjacent swaps.
std::size_t edits_between(const std::string& a, const std::string& b) {
  const std::size_t rows = a.size() + 1;
  const std::size_t columns = b.size() + 1;
  // One flat table, row by row: at(i, j) is the distance between the first i characters of a and
  // the first j of b.
  std::vector<std::size_t> d(rows * columns);
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& {
    return d[i * columns + j];
  };
  // Against an empty prefix, each character costs one deletion or insertion.
  for (std::size_t i = 0; i < rows; ++i) at(i, 0) = i;
  for (std::size_t j = 0; j < columns; ++j) at(0, j) = j;
  for (std::size_t i = 1; i < rows; ++i) {
    for (std::size_t j = 1; j < columns; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      at(i, j) = std::min(
          {at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      // Two neighbours swapped count as one edit: "ab" to "ba" is 1 here, where substitutions
      // alone would give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
      }
    }
  }
  return at(rows - 1, columns - 1);
}

}  // namespace

std::string nearest_name(const std::string& typed,
                         const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t fewest = std::numeric_limits<std::size_t>::max();
  for (const std::string& candidate : candidates) {
    const std::size_t edits = edits_between(typed, candidate);
    // With 7 and 6 characters, 7 / 3 allows 2 edits; with 2 characters the quotient is 0 and is
    // raised to 1.
    const std::size_t allowed =
        std::max<std::size_t>(1, std::max(typed.size(), candidate.size()) / 3);
    // Strictly fewer, so among equally near candidates the first in the list wins.
    if (edits <= allowed && edits < fewest) {
      fewest = edits;
      best = candidate;
    }
  }
  return best;
}

}  // namespace pi_compare
