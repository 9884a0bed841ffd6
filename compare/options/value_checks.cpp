// The value checks every option of both command lines shares.
#include "options/value_checks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "base/printable_text.hpp"

namespace pi_compare {

// Splits command-line text and checks the values in it. The checks return a finished message that
// names the problem, with an empty string for none, while read_amount signals failure with
// nullopt. Text from the user goes into messages through shown, which quotes it.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  // getline yields no last part after a closing separator, so it is added here: "1,2," gives "1",
  // "2" and "", while an empty text gives no parts at all.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string shown(const std::string& value) {
  return "'" + printable(value) + "'";
}

std::string variable_name_problem(const std::string& option,
                                  const std::string& entry,
                                  const std::string& name) {
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  // The empty test must come first: name[0] would be no character of an empty name, and all_of is
  // true of an empty range.
  const bool valid = !name.empty() && letter(name[0]) &&
                     std::all_of(name.begin(), name.end(), [&](char c) {
                       return letter(c) || (c >= '0' && c <= '9');
                     });
  if (!valid) {
    return option + " " + shown(entry) + ": " + shown(name) +
           " is not an environment variable name (letters, digits and '_', "
           "not starting with a digit)";
  }
  if (name == "OMP_NUM_THREADS") {
    return option + " OMP_NUM_THREADS: the team sizes come from --threads";
  }
  return {};
}

std::optional<double> read_amount(const std::string& text, double most) {
  double amount = 0.0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, amount);
  // from_chars stops at the first character it cannot use, so "5s" reads as 5 with stop short of
  // end. Both comparisons are false for nan, hence isfinite.
  if (error != std::errc() || stop != end || !std::isfinite(amount) ||
      amount <= 0.0 || amount > most) {
    return std::nullopt;
  }
  return amount;
}

std::string unexpected_arguments(const std::vector<std::string>& extras) {
  if (extras.empty()) return {};
  std::string listed;
  for (std::size_t k = 0; k < extras.size(); ++k) {
    if (k > 0) listed += k + 1 == extras.size() ? " and " : ", ";
    listed += shown(extras[k]);
    if (extras[k].empty()) listed += " (an empty argument)";
  }
  return (extras.size() == 1 ? "unexpected argument "
                             : "unexpected arguments ") +
         listed;
}

}  // namespace pi_compare
