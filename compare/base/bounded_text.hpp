// A stream's text kept within a limit, however much of it comes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pi_compare {

// Keeps a stream whole up to a limit; beyond it, the first half of the limit
// and the last half, in a ring, so that memory stays bounded however much
// the program prints.
class bounded_text {
 public:
  explicit bounded_text(std::size_t limit)
      : head_limit_(limit / 2), tail_limit_(limit - limit / 2) {}

  void append(std::string_view data);

  // The bytes between the kept head and tail.
  [[nodiscard]] std::size_t dropped() const {
    return total_ - head_.size() - tail_.size();
  }

  [[nodiscard]] std::string text() const;

 private:
  std::size_t head_limit_;
  std::size_t tail_limit_;
  std::string head_;
  std::string tail_;  // a ring once full; oldest_ is its start
  std::size_t oldest_ = 0;
  std::size_t total_ = 0;
};

}  // namespace pi_compare
