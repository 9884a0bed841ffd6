// What the verdict says of a scaling law, through the binary on stand-ins
// whose speedups follow a law, reach its bounds, or leave it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using nlohmann::json;
using pi_test::read_file;
using pi_test::run_compare;

TEST(CompareScalingLaws, TheVerdictGivesALawsFiguresOnlyWhereItFits) {
  struct law_case {
    const char* law;  // FAKE_LAW
    bool fits;
    std::vector<const char*> said;
    std::vector<const char*> unsaid;
  };
  const law_case cases[] = {
      {"usl",
       true,
       {"pi_partial_sums: the USL fits (p = ", "no peak within 1–4 threads"},
       {"does not fit", "peak speedup"}},
      // No contention and no coherency: both estimates at 0, their
      // intervals one-sided.
      {"ideal",
       true,
       {"contention σ < 0.", "coherency κ < 0."},
       {"σ =", "κ =", "(0.00–", "peak speedup"}},
      {"kinked",
       false,
       {"pi_partial_sums: the USL does not fit these points (p < 0.0001)"},
       {"σ", "κ", "peak", "one thread at"}},
  };
  for (const law_case& each : cases) {
    const pi_test::scratch_folder scratch;
    const std::string saved = scratch.file("laws.json");
    const auto run =
        run_compare({"--bin-dir",  FAKE_BIN_DIR,
                     "--programs", "pi_serial_plain,pi_partial_sums",
                     "--threads",  "1,2,3,4",
                     "--runs",     "6",
                     "--warmup",   "0",
                     "--seed",     "5",
                     "--env",      "FAKE_FAULT=scaling",
                     "--env",      std::string("FAKE_LAW=") + each.law,
                     "--env",      "FAKE_RUN_COUNTER=" + scratch.file("calls"),
                     "--json",     saved});
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    for (const char* text : each.said) {
      EXPECT_NE(run.out.find(text), std::string::npos)
          << each.law << ": " << text << "\n"
          << run.out;
    }
    const std::string laws = run.out.substr(run.out.find("pi_partial_sums: "));
    const std::string law_line = laws.substr(0, laws.find(".\n"));
    for (const char* text : each.unsaid) {
      EXPECT_EQ(law_line.find(text), std::string::npos)
          << each.law << ": " << text << "\n"
          << law_line;
    }
    // The figures stay in the file, marked by the test.
    const json model = json::parse(read_file(saved))["models"].at(0);
    EXPECT_EQ(model["fits"], each.fits) << each.law;
    EXPECT_EQ(model["fit_p_value"].get<double>() >= 0.05, each.fits)
        << each.law;
    EXPECT_TRUE(model.contains("sigma")) << each.law;
  }
}

}  // namespace
