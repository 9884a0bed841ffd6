// Quoting the parts of a label that would otherwise run into each other.
#include "model/labels.hpp"

#include <algorithm>

namespace pi_compare {
namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20U || byte == 0x7FU;
}

bool quote_or_backslash(char c) { return c == '\'' || c == '\\'; }

std::string quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (quote_or_backslash(c)) out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string label_value(std::string_view value) {
  const bool bare =
      !value.empty() && std::none_of(value.begin(), value.end(), [](char c) {
        return c == ' ' || is_control(c) || quote_or_backslash(c);
      });
  return bare ? std::string(value) : quoted(value);
}

std::string label_sweep_name(std::string_view name) {
  const bool bare = std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || is_control(c) || quote_or_backslash(c);
  });
  return bare ? std::string(name) : quoted(name);
}

}  // namespace pi_compare
