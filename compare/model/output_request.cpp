// The files an output request names, and the plot's format from its name.
#include "model/output_request.hpp"

namespace pi_compare {
namespace {

bool ends_with(const std::string& text, const std::string& suffix) {
  // The size test must come first: for "svg" against ".svg", 3 - 4 would wrap to a huge position
  // and compare would throw std::out_of_range.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string plot_terminal(const std::string& path) {
  // The match is case-sensitive, so "a.SVG" gives "".
  if (ends_with(path, ".svg")) return "svg";
  if (ends_with(path, ".png")) return "png";
  return "";
}

std::vector<export_target> output_request::targets() const {
  std::vector<export_target> all;
  if (!json_path.empty()) all.push_back({"--json", json_path, ""});
  if (!csv_path.empty()) all.push_back({"--csv", csv_path, ""});
  if (!markdown_path.empty()) all.push_back({"--markdown", markdown_path, ""});
  if (!html_path.empty()) all.push_back({"--html", html_path, ""});
  if (!plot_path.empty()) {
    all.push_back({"--plot", plot_path, ""});
    // One plot path makes two targets: "a.svg" also brings "a.svg.gp", under the same option.
    all.push_back(
        {"--plot", plot_script_path(plot_path), "the plot's gnuplot script"});
  }
  return all;
}

bool output_request::stdout_taken() const {
  // A plot_path of "-" does not count as standard output here.
  return json_path == "-" || csv_path == "-" || markdown_path == "-" ||
         html_path == "-";
}

}  // namespace pi_compare
