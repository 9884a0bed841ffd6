// The summary as Markdown.
#include "writing/markdown_export.hpp"

#include "writing/baseline_text.hpp"
#include "writing/readings.hpp"
#include "writing/table.hpp"
#include "writing/titles.hpp"

namespace pi_compare {

std::string summary_markdown(const sweep_results& results) {
  return "**" + sweep_title(results) + "**\n\n" +
         render_markdown(summary_table(results.cells, group_column(results))) +
         readings_section(results, true) + baseline_section(results, true);
}

}  // namespace pi_compare
