// How placements are named in the exports and described in headings.
#include "model/placement.hpp"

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
      // The plain build has no runtime to read the variables, so
      // pi_compare binds it itself, where the teams have their thread 0.
      return "threads bound by pi_compare (" +
             assignments(placement.variables) +
             "; pi_serial_plain on the first core)";
    case placement_choice::user:
      return "threads placed as the environment says (" +
             assignments(placement.variables) + ")";
    case placement_choice::unbound:
      break;
  }
  return "threads unbound (--unbound)";
}

}  // namespace pi_compare
