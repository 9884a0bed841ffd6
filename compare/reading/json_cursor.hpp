// A JSON value together with where it sits in a saved file
// ("runs[3].stdout"), so that every refusal names the field; reading through
// it throws a refusal, which the loader turns into its one-line problem.
#pragma once

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pi_compare::saved_file {

using json = nlohmann::json;

// Messages stay on one line and carry no terminal controls, whatever bytes
// the file holds; bytes beyond ASCII are escaped too where they may be the
// broken UTF-8 that made the parser stop.
std::string escaped(std::string_view text, bool ascii_only = false);

// The start of a text in double quotes, cut at a character's end.
std::string in_quotes(std::string_view text);

// A JSON value as a message names it: its type, and a short value.
std::string described(const nlohmann::json& value);

// The path of the member named key of the value at path: "runs[3].stdout",
// or with a key that cannot follow a '.', env["OMP PLACES"].
std::string member_path(const std::string& path, const std::string& key);

// Thrown only inside this file, and caught before anything returns.
class refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value and where it sits in the file, for messages: "runs[3].stdout".
struct located {
  const json& value;
  std::string path;
  // A field that may also be null, and says so when it is neither.
  bool nullable = false;

  [[noreturn]] void refuse(const std::string& what) const {
    throw refusal(path.empty() ? what : path + ": " + what);
  }

  [[noreturn]] void expected(const std::string& what) const {
    refuse("expected " + what + (nullable ? ", or null" : "") + ", found " +
           described(value));
  }

  [[noreturn]] void disagrees(const std::string& stored,
                              const std::string& parsed) const {
    refuse("stored as " + stored + ", but the run's stdout reads " + parsed);
  }

  [[nodiscard]] bool has(const std::string& key) const {
    return value.is_object() && value.contains(key);
  }

  [[nodiscard]] located field(const std::string& key) const {
    if (!value.is_object()) expected("an object");
    const std::string inner = member_path(path, key);
    const auto found = value.find(key);
    if (found == value.end()) throw refusal(inner + ": missing");
    return {*found, inner};
  }

  [[nodiscard]] std::vector<located> items() const {
    if (!value.is_array()) expected("an array");
    std::vector<located> all;
    all.reserve(value.size());
    for (std::size_t k = 0; k < value.size(); ++k) {
      all.push_back({value[k], path + "[" + std::to_string(k) + "]"});
    }
    return all;
  }

  [[nodiscard]] std::vector<std::pair<std::string, std::string>> text_pairs()
      const {
    if (!value.is_object()) expected("an object");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& entry : value.items()) {
      pairs.emplace_back(entry.key(), field(entry.key()).text());
    }
    return pairs;
  }

  [[nodiscard]] std::string text() const {
    if (!value.is_string()) expected("a string");
    return value.get<std::string>();
  }

  [[nodiscard]] bool flag() const {
    if (!value.is_boolean()) expected("true or false");
    return value.get<bool>();
  }

  // A time, load or other measured amount.
  [[nodiscard]] double amount() const {
    const char* const wanted = "a non-negative number";
    if (value.is_null()) {
      refuse(std::string("expected ") + wanted +
             ", found null (what the writer puts for a number that is not "
             "finite)");
    }
    if (!value.is_number()) expected(wanted);
    const auto number = value.get<double>();
    if (!std::isfinite(number) || number < 0.0) expected(wanted);
    return number;
  }

  // Only 0 and 1 occur as lower bounds, which name the range well enough;
  // an upper bound is named when it is what the value breaks.
  [[nodiscard]] std::int64_t whole(std::int64_t lowest,
                                   std::int64_t highest) const {
    const std::string wanted =
        lowest > 0 ? "a positive whole number" : "a non-negative whole number";
    if (!value.is_number_integer()) expected(wanted);
    const bool beyond_signed =
        value.is_number_unsigned() &&
        value.get<std::uint64_t>() >
            static_cast<std::uint64_t>(
                std::numeric_limits<std::int64_t>::max());
    const auto number = value.get<std::int64_t>();
    if (beyond_signed || number > highest) {
      refuse(fmt::format("expected at most {}, found {}", highest,
                         described(value)));
    }
    if (number < lowest) expected(wanted);
    return number;
  }
};

}  // namespace pi_compare::saved_file
