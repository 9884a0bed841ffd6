// Builds and varied settings read from their option values, crossed into
// configurations.
#include "options/configurations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "base/printable_text.hpp"
#include "model/configuration.hpp"
#include "options/option_table.hpp"

namespace pi_compare {
namespace {

// Spelled out as ASCII ranges, so the answer doesn't change with the locale and a char of negative
// value is simply outside them.
bool is_letter_or_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9');
}

// The length of the label a --bin-dir value starts with, 0 when it starts
// with none.
std::size_t label_length(const std::string& value) {
  if (value.empty() || !(is_letter_or_digit(value[0]) || value[0] == '_')) {
    return 0;
  }
  std::size_t end = 1;
  // The run of label characters counts only if '=' ends it. In "gcc=build/bin" the scan stops at
  // 3, on '=', and 3 is returned; in "build/bin" it stops at 5, on '/', and in "gcc" it reaches
  // the end, so both give 0.
  while (end < value.size() &&
         (is_letter_or_digit(value[end]) || value[end] == '_' ||
          value[end] == '.' || value[end] == '-')) {
    ++end;
  }
  return end < value.size() && value[end] == '=' ? end : 0;
}

// The label and directory of one --bin-dir value, or what is wrong with it
// on its own.
std::string read_build(const std::string& value, build_spec& build) {
  // Has to come before the front() below, which is undefined on an empty string.
  if (value.empty()) return "--bin-dir '': the value is empty";
  if (value.front() == '=') {
    return "--bin-dir " + shown(value) +
           ": the label before '=' is empty; give LABEL=DIR";
  }
  const std::size_t length = label_length(value);
  build.label = value.substr(0, length);
  // The + 1 skips the '='. With no label, length is 0: the label is empty and the whole value is
  // the directory, whatever '=' it holds further on.
  build.bin_dir = length == 0 ? value : value.substr(length + 1);
  // Only a labelled value such as "gcc=" gets here with an empty directory, so the message can
  // rely on there being a label to show.
  if (build.bin_dir.empty()) {
    return "--bin-dir " + shown(value) + ": the directory after '" +
           printable(build.label) + "=' is empty";
  }
  return {};
}

// The problem of a key that --env already sets, or "".
std::string env_conflict(
    const std::string& entry, const std::string& key,
    const std::vector<std::pair<std::string, std::string>>& env) {
  for (const auto& [name, value] : env) {
    if (name == key) {
      return "--vary " + shown(entry) + ": " + key + " is also set by --env " +
             shown(fmt::format("{}={}", name, value)) +
             "; give it to one of the two";
    }
  }
  return {};
}

// The build with the value chosen[a] of every axis a.
configuration configuration_of(const build_spec& build, bool several_builds,
                               const std::vector<varied_setting>& axes,
                               const std::vector<std::size_t>& chosen) {
  // With one build its label is left out here; cross_configurations puts it back when a single
  // configuration results.
  configuration made{several_builds ? build.label : "", build.bin_dir, {}};
  for (std::size_t a = 0; a < axes.size(); ++a) {
    const std::string& value = axes[a].values[chosen[a]];
    made.env.emplace_back(axes[a].key, value);
    // The variable is already set above; a value shared by all configurations tells none apart, so
    // it stays out of the label.
    if (axes[a].values.size() == 1) continue;
    made.label += fmt::format("{}{}={}", made.label.empty() ? "" : " ",
                              axes[a].key, label_value(value));
  }
  return made;
}

// Counts chosen up like the digits of a number, the last axis fastest;
// false once every combination has been had.
bool next_combination(const std::vector<varied_setting>& axes,
                      std::vector<std::size_t>& chosen) {
  // The test runs before the decrement, so the unsigned index ends at 0 without wrapping. With
  // axes of 2 and 3 values, {0, 2} resets the last digit and carries to {1, 0}; {1, 2} resets both
  // and returns false. With no axes it returns false at once.
  for (std::size_t a = axes.size(); a-- > 0;) {
    if (++chosen[a] < axes[a].values.size()) return true;
    chosen[a] = 0;
  }
  return false;
}

}  // namespace

std::variant<std::vector<build_spec>, std::string> parse_builds(
    const std::vector<std::string>& given) {
  if (given.empty()) return std::vector<build_spec>{{}};
  std::vector<build_spec> builds;
  for (const std::string& value : given) {
    build_spec build;
    if (std::string problem = read_build(value, build); !problem.empty()) {
      return problem;
    }
    if (given.size() > 1 && build.label.empty()) {
      return "--bin-dir " + shown(value) +
             ": with several builds, name each as LABEL=DIR (e.g. "
             "gcc=build/bin), the label of letters, digits, '_', '.' and "
             "'-'";
    }
    // Each earlier value added exactly one build or returned a problem, so builds[k] came from
    // given[k] and the message can quote both values.
    for (std::size_t k = 0; k < builds.size(); ++k) {
      const std::string earlier = shown(given[k]) + " and " + shown(value);
      if (builds[k].label == build.label) {
        return "--bin-dir " + earlier + ": the label " + shown(build.label) +
               " is given twice; give each build its own label";
      }
    }
    builds.push_back(std::move(build));
  }
  return builds;
}

std::variant<std::vector<varied_setting>, std::string> parse_varied_settings(
    const std::vector<std::string>& given,
    const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<varied_setting> axes;
  for (const std::string& entry : given) {
    auto setting = read_variable_setting("--vary", entry);
    if (const std::string* problem = std::get_if<std::string>(&setting)) {
      return *problem;
    }
    // Named, not bound, since the search below captures the key.
    const std::string& key = std::get<0>(setting).first;
    const std::string& value = std::get<0>(setting).second;
    if (std::string problem = env_conflict(entry, key, env); !problem.empty()) {
      return problem;
    }
    auto axis =
        std::find_if(axes.begin(), axes.end(),
                     [&](const varied_setting& s) { return s.key == key; });
    // A key seen for the first time opens a new axis, which keeps the axes in order of first
    // appearance: A=1, B=2, A=3 gives A with 1 and 3, then B with 2. The push_back may move the
    // elements, so the iterator is taken afresh.
    if (axis == axes.end()) {
      axes.push_back({key, {}});
      axis = axes.end() - 1;
    }
    // Compared within one axis only: two keys may share a value, but a repeated one would produce
    // two configurations with the same settings and label.
    if (std::find(axis->values.begin(), axis->values.end(), value) !=
        axis->values.end()) {
      return "--vary " + shown(entry) + " given twice; give each value once";
    }
    axis->values.push_back(value);
  }
  return axes;
}

std::vector<configuration> cross_configurations(
    const std::vector<build_spec>& builds,
    const std::vector<varied_setting>& axes) {
  std::vector<configuration> configurations;
  // The loop below builds a configuration before it looks for a next combination, so an axis
  // without values would be read at index 0, out of range.
  const bool every_axis_has_values = std::all_of(
      axes.begin(), axes.end(),
      [](const varied_setting& axis) { return !axis.values.empty(); });
  if (!every_axis_has_values) return configurations;
  for (const build_spec& build : builds) {
    std::vector<std::size_t> chosen(axes.size(), 0);
    // The body runs at least once, so a build without axes still gives one configuration. Two
    // builds with axes of 2 and 3 values give 12.
    do {
      configurations.push_back(
          configuration_of(build, builds.size() > 1, axes, chosen));
    } while (next_combination(axes, chosen));
  }
  // One configuration means one build and no axis with several values, so its label is still empty
  // at this point.
  if (configurations.size() == 1) {
    configurations.front().label = builds.front().label;
  }
  return configurations;
}

}  // namespace pi_compare
