// The checks before a sweep, in the order a user would fix them.
#include <cstdint>
#include <map>
#include <utility>

#include "base/output_files.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"
#include "model/output_request.hpp"
#include "options/option_table.hpp"

namespace pi_compare {

namespace {

// The label and the folder share one pair of quotes, so a labelled build reads '--bin-dir'
// 'LABEL=DIR' as the user could have typed it, and an unlabelled one shows its folder alone.
std::string build_named(const build_spec& build) {
  return build.label.empty() ? shown(build.bin_dir)
                             : shown(build.label + "=" + build.bin_dir);
}

// Stops at the first problem. Within a build its programs are tried before its folder's identity,
// so a missing program is reported ahead of a repeated folder.
std::string build_problem(const std::vector<build_spec>& builds,
                          const std::vector<std::string>& programs) {
  // Keyed by what the folder is rather than by its path text, so two spellings of one folder meet
  // at the same key. The pointers stay valid because builds isn't changed during the loop.
  std::map<std::pair<std::uint64_t, std::uint64_t>, const build_spec*> seen;
  for (const build_spec& build : builds) {
    for (const std::string& program : programs) {
      std::string problem = program_problem(build.bin_dir, program);
      if (problem.empty()) continue;
      if (build.label.empty()) return problem;
      return "--bin-dir " + printable(build.label) + "=" +
             printable(build.bin_dir) + ": " + problem;
    }
    const auto identity = directory_identity(build.bin_dir);
    // A folder that yields no identity can't be compared with the others, so it takes no part in
    // the duplicate check.
    if (!identity) continue;
    // emplace keeps an entry that is already there, so on a repeat earlier still points at the
    // build given first, which the message names first.
    const auto [earlier, added] = seen.emplace(*identity, &build);
    if (!added) {
      return "--bin-dir " + build_named(*earlier->second) + " and " +
             build_named(build) +
             ": both name one directory, however spelled; give each "
             "directory once";
    }
  }
  return {};
}

}  // namespace

// The outputs are looked at only once every build has passed; a build problem therefore leaves
// request.gnuplot as it was.
std::string check_inputs(const compare_options& options,
                         output_request& request) {
  std::string problem = build_problem(options.builds, options.programs);
  return problem.empty() ? check_outputs(request) : problem;
}

std::string check_outputs(output_request& request) {
  if (!request.plot_path.empty() && plot_terminal(request.plot_path).empty()) {
    return "--plot " + request.plot_path +
           ": the file must end in .svg or .png";
  }
  if (std::string problem = check_export_targets(request.targets());
      !problem.empty()) {
    return problem;
  }
  // The page draws its plots too, but is whole without them.
  if (!request.plot_path.empty() || !request.html_path.empty()) {
    request.gnuplot = find_in_path("gnuplot");
  }
  // Only --plot turns a missing gnuplot into an error; with --html alone the path stays empty and
  // the check passes.
  if (!request.plot_path.empty() && request.gnuplot.empty()) {
    return "--plot needs gnuplot, which is not installed (Debian package "
           "gnuplot-nox)";
  }
  return {};
}

}  // namespace pi_compare
