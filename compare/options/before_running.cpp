// What happens to a sweep's options between the command line and the first
// run: what the command line left out filled in, the plan's runs counted
// with products that cannot wrap, and the checks of the inputs in the order
// a user would fix them.
#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

#include "base/output_files.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"
#include "model/output_request.hpp"
#include "model/run.hpp"
#include "options/option_table.hpp"

namespace pi_compare {
namespace {

constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > saturated / a) return saturated;
  return a * b;
}

// A count that may have saturated: "more than 18446744073709551615 runs".
std::string count_of(std::uint64_t count, std::string_view noun) {
  const std::string text = count_phrase(count, noun);
  return count == saturated ? "more than " + text : text;
}

// The counted runs a cell may get: --runs, or under --precision its most;
// under --budget only the first plan is built before the time left decides
// each round, so the first plan is what is counted.
int most_counted(const compare_options& options) {
  if (!options.precision || options.budget_seconds) return options.runs;
  return options.max_runs;
}

std::string build_named(const build_spec& build) {
  return build.label.empty() ? shown(build.bin_dir)
                             : shown(build.label + "=" + build.bin_dir);
}

std::string build_problem(const std::vector<build_spec>& builds,
                          const std::vector<std::string>& programs) {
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
    if (!identity) continue;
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

std::vector<int> default_threads(int cpu_count) {
  std::vector<int> threads;
  for (int team = 1; team < cpu_count; team *= 2) threads.push_back(team);
  threads.push_back(cpu_count);
  return threads;
}

compare_options with_defaults(compare_options options,
                              const machine_info& machine) {
  if (options.programs.empty()) options.programs = all_programs;
  if (options.threads.empty())
    options.threads = default_threads(machine.usable_cpu_count);
  for (build_spec& build : options.builds) {
    if (build.bin_dir.empty()) build.bin_dir = own_directory();
  }
  return options;
}

plan_size size_of_plan(const compare_options& options) {
  plan_size size;
  size.configurations = options.builds.size();
  for (const varied_setting& axis : options.varied) {
    size.configurations = times(size.configurations, axis.values.size());
  }
  size.cells = times(times(size.configurations, options.programs.size()),
                     options.threads.size());
  const int counted = most_counted(options);
  size.runs_per_cell = static_cast<std::uint64_t>(options.warmup) +
                       static_cast<std::uint64_t>(counted);
  size.runs = times(size.cells, size.runs_per_cell);
  return size;
}

std::string plan_size_problem(const compare_options& options) {
  const plan_size size = size_of_plan(options);
  if (size.runs <= options.max_planned_runs) return {};
  const int counted = most_counted(options);
  return fmt::format(
      "the plan holds {} ({} x {} x {} x ({} + {}{})), more than a "
      "sweep may plan ({}); plan fewer, or allow them with "
      "--max-planned-runs (at most {})",
      count_of(size.runs, "run"),
      count_of(size.configurations, "configuration"),
      count_of(options.programs.size(), "program"),
      count_of(options.threads.size(), "team size"),
      count_of(static_cast<std::uint64_t>(options.warmup), "warm-up"),
      counted != options.runs ? "up to " : "",
      count_of(static_cast<std::uint64_t>(counted), "run"),
      options.max_planned_runs, largest_max_planned_runs);
}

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
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  if (std::getenv(picked_names_variable) != nullptr) {
    request.names = file_name::picked;
  }
  if (std::string problem = check_export_targets(request.targets());
      !problem.empty()) {
    return problem;
  }
  // The page draws its plots too, but is whole without them.
  if (!request.plot_path.empty() || !request.html_path.empty()) {
    request.gnuplot = find_in_path("gnuplot");
  }
  if (!request.plot_path.empty() && request.gnuplot.empty()) {
    return "--plot needs gnuplot, which is not installed (Debian package "
           "gnuplot-nox)";
  }
  return {};
}

}  // namespace pi_compare
