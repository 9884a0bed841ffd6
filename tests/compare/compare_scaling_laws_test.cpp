// What the verdict says of a scaling law, through the binary on stand-ins
// whose speedups follow a law, reach its bounds, or leave it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using nlohmann::json;
using pi_test::read_file;
using pi_test::run_compare;

// Each law gets a sweep of its own, and one verdict is then checked from two sides: the words on
// standard output and the model saved in the JSON. The wanted texts may stand anywhere in the
// output, while the unwanted ones are looked for only in the sentence on pi_partial_sums.
TEST(CompareScalingLaws, TheVerdictGivesALawsFiguresOnlyWhereItFits) {
  struct law_case {
    const char* law;  // FAKE_LAW
    bool fits;
    std::vector<const char*> said;
    std::vector<const char*> unsaid;
  };
  // In the one-sided case the words must use "<" and not "=", and must show no interval starting
  // at 0.00. In the kinked case even a bare σ or κ is unwanted, because a law that does not fit
  // may give no figure in any form.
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
    // A new folder for each law, so that neither the JSON nor the file named by FAKE_RUN_COUNTER
    // is carried over from the law before.
    const pi_test::scratch_folder scratch;
    const std::string saved = scratch.file("laws.json");
    const auto run =
        run_compare({"--bin-dir",  pi_test::locations::fake_bin_dir,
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
    // The sentence ends at a full stop followed by a line break, so the point inside a number such
    // as 0.05 does not cut it short.
    const std::string law_line = laws.substr(0, laws.find(".\n"));
    for (const char* text : each.unsaid) {
      EXPECT_EQ(law_line.find(text), std::string::npos)
          << each.law << ": " << text << "\n"
          << law_line;
    }
    // The figures stay in the file, marked by the test.
    const json model = json::parse(read_file(saved))["models"].at(0);
    EXPECT_EQ(model["fits"], each.fits) << each.law;
    // The flag and the p-value must tell the same story: 0.05 or more counts as a fit, so the
    // kinked law, with p below 0.0001, has to be false on both sides.
    EXPECT_EQ(model["fit_p_value"].get<double>() >= 0.05, each.fits)
        << each.law;
    EXPECT_TRUE(model.contains("sigma")) << each.law;
  }
}

// On noise the words give no direction the intervals do not show: a
// speedup whose interval holds 1 is neither faster nor slower, a growth
// whose interval holds 0 is no growth, and a peak whose speedup may be 1
// is no peak. The oracle is the JSON's intervals, not the words' code.
TEST(CompareScalingLaws, NoiseIsGivenNoDirection) {
  const pi_test::scratch_folder scratch;
  const std::string saved = scratch.file("noise.json");
  const auto run = run_compare(
      {"--bin-dir", pi_test::locations::fake_bin_dir, "--programs",
       "pi_serial_plain,pi_partial_sums,pi_locked_terms", "--threads",
       "1,2,3,4", "--runs", "8", "--warmup", "0", "--seed", "4", "--env",
       "FAKE_FAULT=noisy", "--env", "FAKE_RUN_COUNTER=" + scratch.file("count"),
       "--json", saved});
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  std::string said = run.out;
  // Undoes the wrapping, so that a phrase broken over two lines is still found: "faster\n  nor"
  // becomes "faster nor". This has to come before the remaining line breaks are turned into
  // spaces, or the indent would leave three spaces in the phrase.
  for (std::size_t at = said.find("\n  "); at != std::string::npos;
       at = said.find("\n  ", at)) {
    said.replace(at, 3, " ");
  }
  std::replace(said.begin(), said.end(), '\n', ' ');
  const json sweep = json::parse(read_file(saved));
  // Both ends count as inside, so [1.0, 1.3] holds 1. Bounds saved as null hold nothing, which
  // makes the checks below skip them instead of throwing.
  auto holds = [](const json& bounds, double value) {
    return bounds.is_array() && bounds[0].get<double>() <= value &&
           bounds[1].get<double>() >= value;
  };
  // Ends up at the last pi_partial_sums cell that has a speedup, since each later match replaces
  // the one before. It points into sweep, which outlives it.
  const json* widest = nullptr;
  for (const json& cell : sweep["summary"]) {
    if (cell["program"] == "pi_partial_sums" && !cell["speedup"].is_null()) {
      widest = &cell;
    }
  }
  ASSERT_NE(widest, nullptr);
  // A precondition of the wording check below: if the noise did not leave 1 inside the interval,
  // "neither faster nor slower" would not be the right thing to expect.
  ASSERT_TRUE(holds((*widest)["speedup_ci95"], 1.0)) << widest->dump();
  EXPECT_NE(said.find("neither faster nor slower than serial"),
            std::string::npos)
      << said;
  // Counts the models whose intervals met a condition below. The final check that it is above 0
  // keeps the test from passing when no model was examined.
  std::size_t laws = 0;
  for (const json& model : sweep["models"]) {
    if (!model["fits"].get<bool>()) continue;
    if (model["program"] == "pi_locked_terms" &&
        holds(model["growth_ns"]["ci95"], 0.0)) {
      ++laws;
      EXPECT_NE(said.find("no growth with the team shown"), std::string::npos)
          << said;
      EXPECT_EQ(said.find(" adds -"), std::string::npos) << said;
    }
    if (model["program"] == "pi_partial_sums" &&
        model["peak_within_teams"] == true &&
        holds(model["peak_speedup"]["ci95"], 1.0)) {
      ++laws;
      EXPECT_EQ(said.find("peak speedup"), std::string::npos) << said;
    }
  }
  EXPECT_GT(laws, 0U) << sweep["models"].dump();
  EXPECT_EQ(said.find("below 1 threads"), std::string::npos);
  for (const json& model : sweep["models"]) {
    // The key is looked for first because reading a missing key of a const json object is not
    // allowed, and a null has no number to get.
    if (model.contains("no_peak_below") && !model["no_peak_below"].is_null()) {
      EXPECT_GT(model["no_peak_below"].get<double>(), 1.0) << model.dump();
    }
  }
}

}  // namespace
