// Escaping and describing what a saved file holds, for messages.
#include "reading/json_cursor.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/printable_text.hpp"

namespace pi_compare::saved_file {

// Messages stay on one line and carry no terminal controls, whatever bytes
// the file holds; bytes beyond ASCII are escaped too where they may be the
// broken UTF-8 that made the parser stop.
std::string escaped(std::string_view text, bool ascii_only) {
  escape_rules rules;
  rules.utf8 = !ascii_only;
  rules.newline_as_n = true;
  rules.upper_hex = false;
  return pi_compare::escaped(text, rules);
}

std::string in_quotes(std::string_view text) {
  constexpr std::size_t shown = 40;
  std::size_t end = std::min(text.size(), shown);
  // Never cut a UTF-8 sequence in two.
  while (end > 0 && end < text.size() &&
         (static_cast<unsigned char>(text[end]) & 0xc0U) == 0x80U) {
    --end;
  }
  std::string out = "\"";
  for (const char c : text.substr(0, end)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return escaped(out) + (end < text.size() ? "\"..." : "\"");
}

std::string described(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case json::value_t::number_float:
      return fmt::format("{}", value.get<double>());
    case json::value_t::string:
      return "the string " + in_quotes(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      return "a value JSON text cannot hold";
  }
}

std::string member_path(const std::string& path, const std::string& key) {
  const bool plain =
      !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (c >= '0' && c <= '9') || c == '_';
      });
  if (!plain) return path + "[" + in_quotes(key) + "]";
  return path + (path.empty() ? "" : ".") + key;
}

}  // namespace pi_compare::saved_file
