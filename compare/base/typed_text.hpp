// Reading what users and other programs typed: a whole number, and the
// known name nearest to a mistyped one, for "did you mean ...?".
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The candidate fewest single-character edits away (insertions, deletions,
// substitutions and swaps of neighbours), when it is near enough to be
// what was meant: at most a third of the longer name's characters, and at
// least one. "" when none is.
std::string nearest_name(const std::string& typed,
                         const std::vector<std::string>& candidates);

}  // namespace pi_compare
