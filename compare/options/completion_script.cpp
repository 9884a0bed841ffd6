// pi_compare's bash completion, written from the same options as --help:
// what a value can be follows from the option itself (its offered words,
// or FILE and DIR as its value's name), so a new option completes as soon
// as it is registered.
#include <utility>
#include <vector>

#include "options/option_table.hpp"
#include "options/reference_pages.hpp"

namespace pi_compare {
namespace {

// Every word is an option's name or a value pi_compare offers, none with a
// quote, so single quotes keep each as it is.
std::string quoted(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    joined += (joined.empty() ? "" : " ") + word;
  }
  return "'" + joined + "'";
}

// What the shell offers as an option's value: one of the helpers below.
std::string value_action(CLI::Option& option) {
  const std::vector<std::string> words = offered_words(option);
  const std::string type = option.get_type_name();
  if (!words.empty()) {
    return (type == "LIST" ? "_pi_compare_list " : "_pi_compare_words ") +
           quoted(words);
  }
  if (type == "FILE") return "_pi_compare_files";
  if (type.size() >= 3 && type.compare(type.size() - 3, 3, "DIR") == 0) {
    return "_pi_compare_dirs";
  }
  return "COMPREPLY=()";  // a number, a list or a name of the user's own
}

struct command_words {
  std::string name;                 // as the script calls it: root, report...
  std::vector<std::string> names;   // every option, as typed
  std::vector<std::string> valued;  // the options that take a value
};

// Each action with the command:option patterns it answers, in the order
// first met.
using value_actions =
    std::vector<std::pair<std::string, std::vector<std::string>>>;

void answer(value_actions& actions, const std::string& action,
            const std::string& pattern) {
  for (auto& [known, patterns] : actions) {
    if (known == action) {
      patterns.push_back(pattern);
      return;
    }
  }
  actions.push_back({action, {pattern}});
}

// One command's options, those that take a value answered in `actions`.
command_words words_of(CLI::App& app, bool is_root, value_actions& actions) {
  command_words words{is_root ? "root" : app.get_name(), {}, {}};
  for (CLI::Option* option : app.get_options()) {
    if (option->get_group().empty() || !option->nonpositional()) continue;
    words.names.push_back(option->get_name());
    if (option->get_expected_min() == 0) continue;
    words.valued.push_back(option->get_name());
    answer(actions, value_action(*option),
           words.name + ":" + option->get_name());
  }
  words.names.emplace_back("--help");
  if (is_root) words.names.emplace_back("--version");
  return words;
}

// The case of the value after an option, each action once.
std::string value_cases(const value_actions& actions) {
  std::string out;
  for (const auto& [action, patterns] : actions) {
    std::string joined;
    for (const std::string& pattern : patterns) {
      if (!joined.empty()) joined += " | ";
      joined += pattern;
    }
    out += "    ";
    out += joined;
    out += ")\n      ";
    out += action;
    out += "\n      return\n      ;;\n";
  }
  return out;
}

}  // namespace

std::string bash_completion() {
  command_tree tree;
  std::vector<command_words> commands;
  value_actions actions;
  for (CLI::App* app : {&tree.root, tree.report_command, tree.slurm_command}) {
    commands.push_back(words_of(*app, app == &tree.root, actions));
  }

  std::string out =
      "# bash completion for pi_compare, written by pi_compare_reference "
      "from its options.\n\n"
      "_pi_compare_words() { mapfile -t COMPREPLY < <(compgen -W \"$1\" -- "
      "\"$cur\"); }\n"
      "_pi_compare_files() {\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      "}\n"
      "_pi_compare_dirs() {\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n"
      "}\n"
      "# A comma-separated list: the word after the last comma.\n"
      "_pi_compare_list() {\n"
      "  local done=\n"
      "  [[ $cur == *,* ]] && done=${cur%,*},\n"
      "  compopt -o nospace 2>/dev/null\n"
      "  mapfile -t COMPREPLY < <(compgen -P \"$done\" -W \"$1\" -- "
      "\"${cur##*,}\")\n"
      "}\n\n"
      "_pi_compare() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - "
      "1]}\n"
      "  # Bash splits --option=value at '=', which comes as a word of its "
      "own.\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=\n"
      "  elif [[ $prev == = ]]; then\n"
      "    prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
      "  fi\n"
      "  local command=root k\n"
      "  for ((k = 1; k < COMP_CWORD; k++)); do\n"
      "    case ${COMP_WORDS[k]} in\n"
      "      report | slurm)\n"
      "        if [[ \" \"" +
      quoted(commands.front().valued) +
      "\" \" != *\" ${COMP_WORDS[k - 1]} \"* ]]; then\n"
      "          command=${COMP_WORDS[k]}\n"
      "          break\n"
      "        fi\n"
      "        ;;\n"
      "    esac\n"
      "  done\n"
      "  case $command:$prev in\n";
  out += value_cases(actions);
  out += "  esac\n  case $command in\n";
  for (const command_words& words : commands) {
    out += "    " + words.name + ") local options=" + quoted(words.names) +
           " ;;\n";
  }
  out +=
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    _pi_compare_words \"$options\"\n"
      "  elif [[ $command == root ]]; then\n"
      "    _pi_compare_words 'report slurm'\n"
      "  elif [[ $command == report ]]; then\n"
      "    _pi_compare_files\n"
      "  else\n"
      "    COMPREPLY=()\n"
      "  fi\n"
      "}\n"
      "complete -F _pi_compare pi_compare\n";
  return out;
}

}  // namespace pi_compare
