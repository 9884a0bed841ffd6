// A stand-in that breaks an invariant, or hangs, fails the sweep naming it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>

#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::read_file;
using pi_test::run_compare;

// Each fault makes one stand-in program break one invariant.
TEST(CompareInvariants, EachBrokenInvariantIsNamedAndFailsTheSweep) {
  struct fault_case {
    const char* fault;
    const char* invariant;
  };
  const fault_case cases[] = {
      {"exit-status", "exit-status"},
      {"report", "well-formed-report"},
      {"greeting", "greeting-per-thread"},
      {"serial-value", "serial-value-fixed"},
      {"team-of-one", "team-of-one-serial"},
      {"steady", "two-thread-partial-sums-steady"},
      {"near-pi", "within-1e-12-of-pi"},
  };
  for (const fault_case& c : cases) {
    const auto run =
        run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
                     "1,2", "--runs", "8", "--warmup", "0", "--quiet", "--env",
                     std::string("FAKE_FAULT=") + c.fault});
    EXPECT_EQ(run.exit_status, std::optional<int>(1)) << c.fault;
    EXPECT_NE(run.err.find(std::string("FAILED ") + c.invariant),
              std::string::npos)
        << c.fault << ":\n"
        << run.err;
    // The line counts the checks made, names each failure, and still says
    // which were not made: the stand-ins show no places and count nothing.
    const std::regex line(
        std::string("[1-8] of [78] checks failed over [0-9]+ runs: (.*, )?") +
        c.invariant +
        " in [0-9]+ runs?(, [^;]*)?; (.*; )?placed-as-asked not checked: no "
        "run showed its places; critical entries not counted: no "
        "critical-entry counter lies beside the programs\n");
    EXPECT_TRUE(std::regex_match(pi_test::unwrapped(run.out), line)) << run.out;
  }
  const auto clean =
      run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
                   "1,2", "--runs", "2", "--quiet"});
  EXPECT_EQ(clean.exit_status, std::optional<int>(0)) << clean.err;
  EXPECT_EQ(clean.err, "");
}

// The timeout is many times what a stand-in takes on a loaded machine, so
// that only the hung one reaches it.
TEST(CompareInvariants, HungProgramIsKilledAtTheTimeoutAndTheRestKept) {
  const pi_test::scratch_folder scratch;
  const std::string json = scratch.file("hung.json");
  const auto run =
      run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
                   "1", "--runs", "1", "--warmup", "0", "--quiet", "--timeout",
                   "3", "--json", json, "--env", "FAKE_FAULT=hang"});
  EXPECT_EQ(run.exit_status, std::optional<int>(1));
  EXPECT_NE(run.err.find("FAILED finished-in-time: pi_locked_terms"),
            std::string::npos)
      << run.err;
  const auto document = nlohmann::json::parse(read_file(json));
  ASSERT_EQ(document["runs"].size(), 4U);
  int timed_out = 0;
  for (const auto& entry : document["runs"]) {
    timed_out += entry["timed_out"].get<bool>() ? 1 : 0;
    if (!entry["timed_out"].get<bool>()) {
      EXPECT_FALSE(entry["report"].is_null());
    }
  }
  EXPECT_EQ(timed_out, 1);
}

}  // namespace
