// Every pi_compare these tests run finds the machine idle (load average 0.2
// at the start and 0.3 at the end, others' CPUs 0.1; see
// compare/running/cpu_load.hpp) whatever else this machine runs, unless the
// test or whoever runs the tests says otherwise: what pi_compare prints
// first must not depend on the machine's other work.
#include <cstdlib>

namespace {

bool find_the_machine_idle() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread starts
  return setenv("PI_COMPARE_TEST_LOAD", "0.2,0.3,0.1", 0) == 0;
}

const bool idle_by_default = find_the_machine_idle();

}  // namespace
