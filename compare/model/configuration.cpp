// Reading the OpenMP variables as the runtimes read them, describing a
// placement, and spelling a configuration's label.
#include "model/configuration.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

// Both runtimes skip blanks around a value and compare words case-blind.
std::string trimmed_lower(const std::string& value) {
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = value.find_last_not_of(" \t");
  std::string word = value.substr(first, last - first + 1);
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return word;
}

std::string value_of(const variable_map& env, const std::string& name) {
  const auto found = env.find(name);
  return found == env.end() ? std::string() : found->second;
}

// GCC's runtime reads only "true" and "false" and ignores anything else;
// LLVM's also takes 1/0, yes/no, on/off and more. Only a value that both
// read alike is taken at its word.
void read_dynamic(const variable_map& env, team_rules& rules) {
  const std::string raw = value_of(env, "OMP_DYNAMIC");
  const std::string word = trimmed_lower(raw);
  if (word.empty() || word == "false" || word == "0") return;
  rules.exact = false;
  rules.notes.push_back(
      word == "true"
          ? "OMP_DYNAMIC=true lets the runtime form smaller teams than asked "
            "for, so team sizes are not checked"
          : "OMP_DYNAMIC='" + raw +
                "' is read as true by some OpenMP runtimes and ignored by "
                "others, so team sizes are not checked");
}

void read_thread_limit(const variable_map& env, team_rules& rules) {
  const std::string raw = value_of(env, "OMP_THREAD_LIMIT");
  const std::string word = trimmed_lower(raw);
  if (word.empty()) return;
  const bool digits = std::all_of(word.begin(), word.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  const std::size_t first = word.find_first_not_of('0');
  if (!digits || first == std::string::npos) {
    rules.exact = false;
    rules.notes.push_back("OMP_THREAD_LIMIT='" + raw +
                          "' is not a whole number from 1 up, so team sizes "
                          "are not checked");
    return;
  }
  const std::string significant = word.substr(first);
  constexpr std::size_t int_digits = 10;
  const long long limit =
      significant.size() > int_digits ? LLONG_MAX : std::stoll(significant);
  rules.thread_limit = static_cast<int>(std::min<long long>(limit, INT_MAX));
}

std::string assignments(
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::string text;
  for (const auto& [name, value] : variables) {
    if (!text.empty()) text += ' ';
    text.append(name).append("=").append(value);
  }
  return text;
}

bool quote_or_backslash(char c) { return c == '\'' || c == '\\'; }

// Whether text may stand bare in a label, where `separator` would run it
// into the words beside it.
bool bare(std::string_view text, char separator) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return std::none_of(text.begin(), text.end(), [separator](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == separator || byte < 0x20U || byte == 0x7FU ||
           quote_or_backslash(c);
  });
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

variable_map effective_environment(
    const variable_map& inherited,
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  variable_map effective = inherited;
  for (const auto& [name, value] : overrides) effective[name] = value;
  return effective;
}

team_rules read_team_rules(const variable_map& effective) {
  team_rules rules;
  read_dynamic(effective, rules);
  read_thread_limit(effective, rules);
  // LLVM's runtime has caps of its own.
  for (const char* name : {"KMP_ALL_THREADS", "KMP_DEVICE_THREAD_LIMIT",
                           "KMP_TEAMS_THREAD_LIMIT"}) {
    if (!trimmed_lower(value_of(effective, name)).empty()) {
      rules.exact = false;
      rules.notes.push_back(std::string(name) +
                            " may cap teams under LLVM's OpenMP runtime, so "
                            "team sizes are not checked");
    }
  }
  return rules;
}

std::string describe(const thread_placement& placement, bool with_plain) {
  switch (placement.chosen_by) {
    case placement_choice::tool:
      if (!placement.not_applied.empty()) {
        return "threads unbound: " + placement.not_applied +
               ", so pi_compare's placement (" +
               assignments(placement.variables) + ") was not applied" +
               (with_plain ? "; pi_serial_plain on the first core" : "");
      }
      // The plain build has no runtime to read the variables, so
      // pi_compare binds it itself, where the teams have their thread 0.
      return "threads bound by pi_compare (" +
             assignments(placement.variables) +
             (with_plain ? "; pi_serial_plain on the first core)" : ")");
    case placement_choice::user:
      return "threads placed as the environment says (" +
             assignments(placement.variables) + ")";
    case placement_choice::unbound:
      break;
  }
  return "threads unbound (--unbound)";
}

std::string label_value(std::string_view value) {
  return !value.empty() && bare(value, ' ') ? std::string(value)
                                            : quoted(value);
}

std::string merged_label(std::string_view sweep_name,
                         const std::string& config) {
  const std::string name =
      bare(sweep_name, '/') ? std::string(sweep_name) : quoted(sweep_name);
  return config.empty() ? name : name + "/" + config;
}

}  // namespace pi_compare
