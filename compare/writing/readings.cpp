// Gathering the readings under the table.
#include "writing/readings.hpp"

#include "writing/model_text.hpp"
#include "writing/run_conditions_text.hpp"

namespace pi_compare {

// Joins the scaling laws, if there are any, under one heading and then adds each run-condition
// paragraph after a blank line; with neither, the result is empty.
std::string readings_section(const sweep_results& results, bool markdown) {
  std::string text;
  const std::vector<std::string> laws =
      model_readings(results.models, results.context.configurations.size() > 1);
  if (!laws.empty()) {
    text +=
        "\nScaling laws (95 % intervals from the bootstrap over the raw "
        "runs; the JSON holds each law's criterion and residuals):\n";
    // Markdown needs this blank line to set the list apart from the heading sentence.
    if (markdown) text += "\n";
    for (const std::string& line : laws) {
      text += (markdown ? "- " : "  ") + line + "\n";
    }
  }
  for (const std::string& paragraph : run_condition_readings(results)) {
    text += "\n" + paragraph + "\n";
  }
  return text;
}

}  // namespace pi_compare
