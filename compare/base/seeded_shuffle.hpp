// A shuffle driven by a seeded generator, spelled out rather than left to
// std::shuffle, so that a seed gives the same order with every standard
// library.
#pragma once

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

namespace pi_compare {

// cppcheck-suppress constParameter ; drawing from rng advances it
template <typename Item>
void seeded_shuffle(std::vector<Item>& items, std::mt19937_64& rng) {
  for (std::size_t k = items.size(); k > 1; --k) {
    std::swap(items[k - 1], items[rng() % k]);
  }
}

}  // namespace pi_compare
