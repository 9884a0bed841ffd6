// The checks before a sweep, in the order a user would fix them.
#include "options/input_checks.hpp"

#include "base/output_files.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"
#include "model/output_request.hpp"

namespace pi_compare {

std::string check_inputs(const compare_options& options,
                         const std::vector<configuration>& configurations,
                         output_request& request) {
  for (const configuration& config : configurations) {
    for (const std::string& program : options.programs) {
      std::string problem = program_problem(config.bin_dir, program);
      if (problem.empty()) continue;
      if (config.label.empty()) return problem;
      return "--bin-dir " + printable(config.label) + "=" +
             printable(config.bin_dir) + ": " + problem;
    }
  }
  if (!request.plot_path.empty() && plot_terminal(request.plot_path).empty()) {
    return "--plot " + request.plot_path +
           ": the file must end in .svg or .png";
  }
  if (std::string problem = check_export_targets(request.targets());
      !problem.empty()) {
    return problem;
  }
  // The page draws its plots too, but is whole without them.
  if (request.plot_path.empty()) {
    if (!request.html_path.empty()) request.gnuplot = find_in_path("gnuplot");
    return {};
  }
  request.gnuplot = find_in_path("gnuplot");
  if (request.gnuplot.empty()) {
    return "--plot needs gnuplot, which is not installed (Debian package "
           "gnuplot-nox)";
  }
  return {};
}

}  // namespace pi_compare
