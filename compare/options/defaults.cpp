// Filling in what the command line left out.
#include "options/defaults.hpp"

#include "base/program_path.hpp"
#include "model/programs.hpp"

namespace pi_compare {

std::vector<int> default_threads(int cpu_count) {
  std::vector<int> threads;
  // Strictly below the count, so a power of two isn't listed twice: 8 gives 1, 2, 4, 8 and 12
  // gives 1, 2, 4, 8, 12.
  for (int team = 1; team < cpu_count; team *= 2) threads.push_back(team);
  threads.push_back(cpu_count);
  return threads;
}

compare_options with_defaults(compare_options options,
                              const machine_info& machine) {
  if (options.programs.empty()) options.programs = all_programs;
  if (options.threads.empty())
    options.threads = default_threads(machine.usable_cpu_count);
  // Only an empty directory is filled in, as in the build parse_builds makes when no --bin-dir is
  // given.
  for (build_spec& build : options.builds) {
    if (build.bin_dir.empty()) build.bin_dir = own_directory();
  }
  return options;
}

}  // namespace pi_compare
