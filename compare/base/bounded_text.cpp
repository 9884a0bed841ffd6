// The head kept whole and the tail as a ring.
#include "base/bounded_text.hpp"

#include <algorithm>

namespace pi_compare {

void bounded_text::append(std::string_view data) {
  total_ += data.size();
  const std::size_t to_head = std::min(data.size(), head_limit_ - head_.size());
  head_.append(data.substr(0, to_head));
  data.remove_prefix(to_head);
  // A tail limit of 0 always returns here, so the modulo below never divides by zero.
  if (data.size() >= tail_limit_) {
    tail_.assign(data.substr(data.size() - tail_limit_));
    oldest_ = 0;
    return;
  }
  const std::size_t to_grow = std::min(data.size(), tail_limit_ - tail_.size());
  tail_.append(data.substr(0, to_grow));
  data.remove_prefix(to_grow);
  while (!data.empty()) {
    // A piece stops at the ring's end: with a tail limit of 3, "efg" given "h" becomes "hfg",
    // oldest_ 1.
    const std::size_t piece = std::min(data.size(), tail_limit_ - oldest_);
    tail_.replace(oldest_, piece, data.substr(0, piece));
    oldest_ = (oldest_ + piece) % tail_limit_;
    data.remove_prefix(piece);
  }
}

std::string bounded_text::text() const {
  std::string whole = head_;
  // Until the ring wraps, oldest_ is 0: this adds the whole tail, the next line nothing.
  whole.append(tail_, oldest_);
  whole.append(tail_, 0, oldest_);
  return whole;
}

}  // namespace pi_compare
