// Quoting the parts of a label that would otherwise run into each other.
#include "model/labels.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20U || byte == 0x7FU;
}

bool quote_or_backslash(char c) { return c == '\'' || c == '\\'; }

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A byte that is not UTF-8 would not survive the JSON export (it becomes
// U+FFFD there, and two values would read alike): it is spelled \xNN.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (quote_or_backslash(text[at])) out += '\\';
    out.append(text, at, length);
    at += length;
  }
  return out + "'";
}

}  // namespace

std::string label_value(std::string_view value) {
  const bool bare = !value.empty() && valid_utf8(value) &&
                    std::none_of(value.begin(), value.end(), [](char c) {
                      return c == ' ' || is_control(c) || quote_or_backslash(c);
                    });
  return bare ? std::string(value) : quoted(value);
}

std::string label_sweep_name(std::string_view name) {
  const bool bare =
      valid_utf8(name) && std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || is_control(c) || quote_or_backslash(c);
      });
  return bare ? std::string(name) : quoted(name);
}

}  // namespace pi_compare
