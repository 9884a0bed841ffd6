// The four stand-ins with a stand-in critical-entry counter beside them,
// for the tests of the pi_compare_tests target (which defines
// PI_COUNTER_FROM_BIN).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/locations.hpp"
#include "support/scratch_folder.hpp"

namespace pi_test {

// The four stand-ins in bin/ of a scratch folder, and a stand-in for the
// counter where pi_compare looks for it beside them (the stand-ins only
// look that it is there, as the runtime would open it).
class counting_build {
 public:
  counting_build() {
    std::filesystem::create_directories(bin());
    for (const char* program : {"pi_serial_plain", "pi_serial",
                                "pi_partial_sums", "pi_locked_terms"}) {
      std::filesystem::copy_file(
          std::filesystem::path(pi_test::locations::fake_bin_dir) / program,
          std::filesystem::path(bin()) / program);
    }
    const std::filesystem::path counter =
        std::filesystem::path(bin()) / PI_COUNTER_FROM_BIN;
    std::filesystem::create_directories(counter.parent_path());
    std::ofstream(counter) << "a stand-in for the critical-entry counter\n";
  }
  [[nodiscard]] std::string bin() const { return folder.file("bin"); }
  [[nodiscard]] std::string file(const std::string& name) const {
    return folder.file(name);
  }

 private:
  scratch_folder folder;
};

}  // namespace pi_test
