// A sweep set up from its options: every configuration's placement, team
// rules and critical-entry counter (where it lies beside the build's
// programs, and whether their OpenMP runtime can load it), the settings each
// run gets, the warnings, and the context that the results carry.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "model/configuration.hpp"
#include "model/run.hpp"
#include "model/sweep.hpp"
#include "options/options.hpp"

namespace pi_compare {

struct counting_choice {
  std::string counter;  // the counter to load into the counting runs, or ""
  std::string note;     // why this build is not counted, when it is worth
                        // saying; "" otherwise
  std::string reason;   // why it is not counted, as the checks say it; ""
                        // when the counter is loaded
};

// The counter's place beside the programs of bin_dir, as a build lays it
// out and an installation keeps it.
std::string counter_beside(const std::string& bin_dir);

// Decided from the sweep's programs built with OpenMP in bin_dir: the
// runtime their dynamic section names (GCC's has no tool interface, LLVM's
// has one), and whether the counter lies beside them. A program whose
// runtime cannot be read from the file (a script, a static link) is tried,
// when the counter is there, and says by the count it writes or not. The
// note is for a sweep with a program that enters a critical construct: for
// any other, no figure needs a count.
counting_choice choose_counting(const std::string& bin_dir,
                                const std::vector<std::string>& programs);

// One thread per core, each team packed onto neighbouring cores; bound
// placements measured alike here, and all far steadier than none.
inline const std::vector<std::pair<std::string, std::string>> tool_placement{
    {"OMP_PROC_BIND", "close"}, {"OMP_PLACES", "cores"}};

// Where the programs' threads run: the user's placement when the environment
// or --env sets one, otherwise pi_compare's own, so that no worker lands on
// the main thread's CPU and the parallel kernels time steadily. A variable
// set to nothing counts as unset, as the runtimes ignore it.
thread_placement choose_placement(const variable_map& effective, bool unbound);

// What every run of each configuration gets, by configuration index; stop
// is the flag the signal handlers raise.
std::vector<run_settings> settings_for(
    const compare_options& options,
    const std::vector<configuration_setup>& setups,
    const volatile std::sig_atomic_t* stop);

// The usage problem when --unbound changes nothing (every configuration's
// environment sets a placement, which is used as given), or "".
std::string unbound_problem(const compare_options& options,
                            const std::vector<configuration_setup>& setups);

// The options as the results record them; a seed not given is drawn here.
sweep_context describe_sweep(const compare_options& options,
                             const machine_info& machine);

}  // namespace pi_compare
