// Sweeps to save and read again, for the tests of the pi_compare_tests
// target: a short sweep of the stand-ins, and
// the saved files kept beside the tests.
#pragma once

#include <string>
#include <vector>

#include "support/locations.hpp"

namespace pi_test {

// The saved files kept as fixtures, the damaged ones among them.
inline const std::string saved_fixtures = locations::saved_fixtures_dir;

// A sweep beside a saved one: the stand-ins' constant times make every
// ratio exact, so each verdict is certain. The arguments given come after
// the sweep's own.
inline std::vector<std::string> short_sweep(std::vector<std::string> more) {
  std::vector<std::string> args{"--bin-dir", pi_test::locations::fake_bin_dir,
                                "--threads", "1,2",
                                "--runs",    "3",
                                "--warmup",  "0",
                                "--seed",    "5"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace pi_test
