// The configurations of a sweep by index.
#include "model/sweep.hpp"

namespace pi_compare {

std::vector<std::string> configuration_labels(const sweep_context& context) {
  std::vector<std::string> labels;
  for (const configuration_setup& setup : context.configurations) {
    labels.push_back(setup.config.label);
  }
  if (labels.empty()) labels.emplace_back();
  return labels;
}

}  // namespace pi_compare
