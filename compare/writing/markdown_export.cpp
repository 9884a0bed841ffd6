// The summary as Markdown.
#include "writing/markdown_export.hpp"

#include <filesystem>
#include <limits>
#include <system_error>

#include "base/printable_text.hpp"
#include "writing/baseline_text.hpp"
#include "writing/compact_table.hpp"
#include "writing/table.hpp"
#include "writing/titles.hpp"
#include "writing/verdict_text.hpp"

namespace pi_compare {
namespace {

// Where the plot is, seen from the Markdown's folder.
std::string image_link(const std::string& markdown_path,
                       const std::string& plot_path) {
  namespace fs = std::filesystem;
  // Output that is not a file has no folder to be relative to, so for an empty path or "-" the
  // link is the plot's path as given.
  if (markdown_path.empty() || markdown_path == "-") return plot_path;
  std::error_code error;
  const fs::path from = fs::absolute(markdown_path, error).parent_path();
  // lexically_relative compares the paths as text and needs both absolute, or both relative, to
  // find a route. With the Markdown at out/a/summary.md and the plot at out/plots/p.svg the link
  // becomes ../plots/p.svg.
  const fs::path relative =
      fs::absolute(plot_path, error).lexically_relative(from);
  // An empty result means no route joins the two paths, so the path as given is the fallback.
  // generic_string writes forward slashes, as a link needs on any platform.
  return error || relative.empty() ? plot_path : relative.generic_string();
}

}  // namespace

std::string summary_markdown(const sweep_results& results,
                             const std::string& markdown_path,
                             const std::string& plot_path) {
  std::string text = "# pi_compare: " + printable(results.label) + "\n\n" +
                     sweep_title(results) + "\n\n" +
                     render_markdown(compact_table(
                         results, std::numeric_limits<std::size_t>::max()));
  text += "\n## Verdict\n\n";
  for (const verdict_line& line : verdict_lines(results)) {
    text += "- " + line.plain() + "\n";
  }
  if (!plot_path.empty()) {
    text += "\n![Speedup and the cost of a critical entry against team size](" +
            image_link(markdown_path, plot_path) + ")\n";
  }
  text += baseline_section(results, true);
  text +=
      "\nEvery figure of every cell, and every run, is in the CSV and JSON "
      "exports.\n";
  return text;
}

}  // namespace pi_compare
