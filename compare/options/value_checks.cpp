// The value checks every option of both command lines shares.
#include "options/value_checks.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <ostream>
#include <sstream>

#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "base/system_errors.hpp"
#include "base/whole_number.hpp"

namespace pi_compare {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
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
  const bool valid = !name.empty() && letter(name[0]) &&
                     std::all_of(name.begin(), name.end(), [&](char c) {
                       return letter(c) || (c >= '0' && c <= '9');
                     });
  if (valid) return {};
  return option + " " + shown(entry) + ": " + shown(name) +
         " is not an environment variable name (letters, digits and '_', "
         "not starting with a digit)";
}

std::string read_count(const std::vector<std::string>& given,
                       const std::string& name, int least, int& count) {
  if (given.empty()) return {};
  const std::optional<int> value = whole_number(given.front());
  if (!value || *value < least || *value > most_runs) {
    return name + " " + shown(given.front()) + ": give a whole number from " +
           std::to_string(least) + " to " + std::to_string(most_runs);
  }
  count = *value;
  return {};
}

std::optional<double> read_seconds(const std::string& text) {
  double seconds = 0.0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, seconds);
  if (error != std::errc() || stop != end || !std::isfinite(seconds) ||
      seconds <= 0.0 || seconds > longest_timeout_seconds) {
    return std::nullopt;
  }
  return seconds;
}

std::optional<double> read_fraction_of_percent(const std::string& text) {
  double percent = 0.0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, percent);
  if (error != std::errc() || stop != end || !std::isfinite(percent) ||
      percent <= 0.0 || percent > 100.0) {
    return std::nullopt;
  }
  return percent / 100.0;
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

int write_all(std::ostream& out, std::ostream& err, const std::string& text) {
  errno = 0;
  out << text << std::flush;
  if (out) return exit_ok;
  const int error = errno != 0 ? errno : EIO;
  err << "pi_compare: cannot write standard output: " << system_reason(error)
      << '\n';
  return exit_failed;
}

}  // namespace pi_compare
