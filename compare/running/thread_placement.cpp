#include "thread_placement.hpp"

namespace pi_compare {
namespace {

std::string assignments(
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::string text;
  for (const auto& [name, value] : variables) {
    if (!text.empty()) text += ' ';
    text.append(name).append("=").append(value);
  }
  return text;
}

}  // namespace

thread_placement choose_placement(const variable_map& effective, bool unbound) {
  thread_placement placement;
  for (const std::string& name : placement_variables) {
    const auto found = effective.find(name);
    if (found != effective.end() && !found->second.empty()) {
      placement.variables.emplace_back(name, found->second);
    }
  }
  if (!placement.variables.empty()) {
    placement.chosen_by = placement_choice::user;
  } else if (unbound) {
    placement.chosen_by = placement_choice::unbound;
  } else {
    placement.chosen_by = placement_choice::tool;
    placement.variables = tool_placement;
  }
  return placement;
}

const char* placement_source_name(placement_choice choice) {
  switch (choice) {
    case placement_choice::tool:
      return "tool";
    case placement_choice::user:
      return "user";
    case placement_choice::unbound:
      break;
  }
  return "unbound";
}

std::string describe(const thread_placement& placement) {
  switch (placement.chosen_by) {
    case placement_choice::tool:
      return "threads bound by pi_compare (" +
             assignments(placement.variables) + ")";
    case placement_choice::user:
      return "threads placed as the environment says (" +
             assignments(placement.variables) + ")";
    case placement_choice::unbound:
      break;
  }
  return "threads unbound (--unbound)";
}

}  // namespace pi_compare
