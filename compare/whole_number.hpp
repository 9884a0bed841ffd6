// Reading an int from text that other programs or users wrote.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace pi_compare {

// The whole text must be the number: no sign but '-', no blanks, no rest, and
// nothing beyond the range of int.
inline std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return {};
  return value;
}

}  // namespace pi_compare
