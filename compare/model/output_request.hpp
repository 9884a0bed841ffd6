// Where a command's outputs go, as the command line asked for them: checked
// before anything runs, written once everything is known.
#pragma once

#include <string>
#include <vector>

#include "base/output_files.hpp"

namespace pi_compare {

// "svg" or "png" from the file's extension, or "" for neither.
inline std::string plot_terminal(const std::string& path) {
  for (const char* terminal : {"svg", "png"}) {
    const std::string suffix = std::string(".") + terminal;
    if (path.size() >= suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return terminal;
    }
  }
  return "";
}

// The script beside a plot, for anyone who wants to restyle it.
inline std::string plot_script_path(const std::string& plot_path) {
  return plot_path + ".gp";
}

// Set by a Slurm task's batch script: the sweep's export paths are names
// pi_compare picked in the shared --out folder.
inline constexpr const char* picked_names_variable = "PI_COMPARE_PICKED_NAMES";

// --color: colour on a terminal unless NO_COLOR is set, always, or never.
enum class color_choice { automatic, always, never };

struct output_request {
  std::string json_path;  // "" for none, "-" for standard output
  std::string csv_path;
  std::string markdown_path;
  std::string html_path;
  std::string plot_path;  // "" for none
  std::string gnuplot;    // found before the sweep when plot_path is set
  bool quiet = false;     // only the verdict's last line
  bool wide = false;      // every column, not the compact table
  color_choice color = color_choice::automatic;
  file_name names = file_name::given;  // of every file below

  // Every file the request writes, the plot's script included, for checking
  // before anything runs.
  [[nodiscard]] std::vector<export_target> targets() const {
    std::vector<export_target> all;
    if (!json_path.empty()) all.push_back({"--json", json_path, "", names});
    if (!csv_path.empty()) all.push_back({"--csv", csv_path, "", names});
    if (!markdown_path.empty())
      all.push_back({"--markdown", markdown_path, "", names});
    if (!html_path.empty()) all.push_back({"--html", html_path, "", names});
    if (!plot_path.empty()) {
      all.push_back({"--plot", plot_path, "", names});
      all.push_back({"--plot", plot_script_path(plot_path),
                     "the plot's gnuplot script", names});
    }
    return all;
  }

  [[nodiscard]] bool stdout_taken() const {
    return json_path == "-" || csv_path == "-" || markdown_path == "-" ||
           html_path == "-";
  }
};

}  // namespace pi_compare
