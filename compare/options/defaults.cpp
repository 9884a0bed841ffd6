// Filling in what the command line left out.
#include "options/defaults.hpp"

#include "base/program_path.hpp"
#include "model/programs.hpp"

namespace pi_compare {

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

output_request requested_outputs(const compare_options& options) {
  output_request request;
  request.json_path = options.json_path;
  request.csv_path = options.csv_path;
  request.markdown_path = options.markdown_path;
  request.html_path = options.html_path;
  request.plot_path = options.plot_path;
  request.table = !options.quiet;
  request.quiet = options.quiet;
  request.wide = options.wide;
  request.color = options.color;
  return request;
}

}  // namespace pi_compare
