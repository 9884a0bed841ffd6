// Reading a whole number from text that other programs or users wrote.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace pi_compare {

// The whole text must be the number, in decimal: no sign but '-' (and none
// for an unsigned type), no blanks, no base prefix, no rest, and nothing
// beyond the range of Number.
template <typename Number = int>
inline std::optional<Number> whole_number(std::string_view text) {
  Number value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return {};
  return value;
}

}  // namespace pi_compare
