// Bytes as --bin-dir and --vary values (split at NUL, a first byte telling
// which option each takes): whatever the values hold, the configurations
// they cross into have labels of their own, and each label reads back, word
// by word, as its build and the values it was made of.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "options/configurations.hpp"

namespace {

void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", property);
  std::abort();
}

// A label's words: spaces separate them, and a value in single quotes
// holds its spaces, with \' and \\ for a quote and a backslash.
std::vector<std::string> words_of(const std::string& label) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < label.size()) {
    std::string word;
    while (at < label.size() && label[at] != ' ') {
      const bool opens =
          label[at] == '\'' && (word.empty() || word.back() == '=');
      if (!opens) {
        word += label[at++];
        continue;
      }
      word += '\x01';  // marks the quoted value
      for (++at; at < label.size() && label[at] != '\''; ++at) {
        if (label[at] != '\\' || at + 1 >= label.size()) {
          word += label[at];
        } else if (label[++at] != 'x') {
          word += label[at];  // a quote or a backslash
        } else {
          // A byte that is not UTF-8, as \xNN.
          require(at + 2 < label.size(), "\\x has two digits");
          word += static_cast<char>(
              std::stoi(label.substr(at + 1, 2), nullptr, 16));
          at += 2;
        }
      }
      require(at < label.size(), "a quoted value is closed");
      ++at;
    }
    words.push_back(word);
    ++at;
  }
  return words;
}

std::string unmarked(std::string word) {
  const std::size_t mark = word.find('\x01');
  if (mark != std::string::npos) word.erase(mark, 1);
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::vector<std::string> bin_dirs;
  std::vector<std::string> varied;
  std::string value;
  const auto take = [&] {
    if (value.empty()) return;
    const bool build = (static_cast<unsigned char>(value[0]) & 1U) != 0;
    (build ? bin_dirs : varied).push_back(value.substr(1));
    value.clear();
  };
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      take();
    } else {
      value += static_cast<char>(data[k]);
    }
  }
  take();

  auto builds = pi_compare::parse_builds(bin_dirs);
  auto axes = pi_compare::parse_varied_settings(varied, {});
  if (!std::holds_alternative<std::vector<pi_compare::build_spec>>(builds) ||
      !std::holds_alternative<std::vector<pi_compare::varied_setting>>(axes)) {
    return 0;
  }
  const auto& build_list =
      std::get<std::vector<pi_compare::build_spec>>(builds);
  const auto& axis_list =
      std::get<std::vector<pi_compare::varied_setting>>(axes);
  // Two builds of one directory are refused before any is crossed, by the
  // directories' identity on disk, and a label's build is found below by
  // its directory.
  std::set<std::string> dirs;
  for (const auto& build : build_list) {
    if (!dirs.insert(build.bin_dir).second) return 0;
  }
  // As the plan's size would be checked first: few enough to cross.
  std::size_t count = build_list.size();
  for (const auto& axis : axis_list) {
    count *= axis.values.size();
    if (count > 4096) return 0;
  }
  const std::vector<pi_compare::configuration> made =
      pi_compare::cross_configurations(build_list, axis_list);
  require(made.size() == count, "one configuration per combination");

  std::set<std::string> labels;
  for (const pi_compare::configuration& config : made) {
    require(labels.insert(config.label).second,
            "no two configurations share a label");
    if (made.size() == 1) continue;  // named by its build alone
    // The words, as the label was made: the build's when there are
    // several, then KEY=VALUE of every axis with several values.
    std::vector<std::string> expected;
    if (build_list.size() > 1) {
      std::string bin_dir;
      for (const auto& build : build_list) {
        if (build.bin_dir == config.bin_dir) bin_dir = build.label;
      }
      expected.push_back(bin_dir);
    }
    for (std::size_t a = 0; a < axis_list.size(); ++a) {
      if (axis_list[a].values.size() > 1) {
        expected.push_back(config.env[a].first + "=" + config.env[a].second);
      }
    }
    std::vector<std::string> read;
    for (const std::string& word : words_of(config.label)) {
      read.push_back(unmarked(word));
    }
    require(read == expected, "a label reads back as what made it");
  }
  return 0;
}
