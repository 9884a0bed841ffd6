// `pi_compare report`: saved sweeps shown together, damaged ones refused.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/saved_sweeps.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::read_file;
using pi_test::run_compare;
using pi_test::saved_fixtures;
using pi_test::short_sweep;

// Saved sweeps shown together by `pi_compare report`.
class CompareReport : public testing::Test {
 protected:
  // One folder per test: CTest runs them side by side.
  pi_test::scratch_folder scratch_;
  std::string dir_ = scratch_.file("");
};

TEST_F(CompareReport, SavedSweepsShareOneTableAndTheirMediansStay) {
  // Noisy stand-ins, so that every cell has a median of its own to keep.
  const auto sweep = run_compare(
      short_sweep({"--label", "first", "--json", dir_ + "first.json"}),
      {{"FAKE_FAULT", "noisy"}});
  ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;

  const auto one =
      run_compare({"report", dir_ + "first.json", "--json", dir_ + "one.json"});
  ASSERT_EQ(one.exit_status, std::optional<int>(0)) << one.err;
  const auto saved =
      nlohmann::json::parse(read_file(dir_ + "first.json"))["summary"];
  const auto again =
      nlohmann::json::parse(read_file(dir_ + "one.json"))["summary"];
  ASSERT_EQ(again.size(), saved.size());
  for (std::size_t c = 0; c < saved.size(); ++c) {
    EXPECT_EQ(again[c]["program"], saved[c]["program"]);
    EXPECT_EQ(again[c]["team"], saved[c]["team"]);
    EXPECT_EQ(again[c]["kernel_seconds"]["median"],
              saved[c]["kernel_seconds"]["median"])
        << saved[c].dump();
  }

  // Steady stand-ins and ones twice as slow: every verdict is certain. The
  // slowdown is a setting the sweep records (--env), so that it is not
  // taken for the machine's drift.
  for (const auto& [label, fault] : {std::pair{"steady", "FAKE_FAULT=none"},
                                     std::pair{"slow", "FAKE_FAULT=slow"}}) {
    ASSERT_EQ(run_compare(short_sweep({"--label", label, "--json",
                                       dir_ + label + ".json", "--env", fault}))
                  .exit_status,
              std::optional<int>(0));
  }
  const auto both =
      run_compare({"report", dir_ + "steady.json", dir_ + "slow.json",
                   "--markdown", dir_ + "both.md"});
  EXPECT_EQ(both.exit_status, std::optional<int>(0)) << both.err;
  const std::string markdown = read_file(dir_ + "both.md");
  for (const char* label : {"steady", "slow"}) {
    EXPECT_NE(both.out.find(std::string("\n") + label + " "), std::string::npos)
        << both.out;
    EXPECT_NE(markdown.find("| sweep | program |"), std::string::npos);
    EXPECT_NE(markdown.find(std::string("| ") + label + " | pi_serial | 2 |"),
              std::string::npos)
        << markdown;
  }

  const auto referenced =
      run_compare({"report", dir_ + "steady.json", dir_ + "slow.json",
                   "--reference", "--json", dir_ + "referenced.json"});
  EXPECT_EQ(referenced.exit_status, std::optional<int>(3)) << referenced.err;
  const auto baseline =
      nlohmann::json::parse(read_file(dir_ + "referenced.json"))["baseline"];
  EXPECT_EQ(baseline["label"], "steady");
  EXPECT_EQ(baseline["compared_label"], "slow");
  // Three programs at two teams, and the serial kernel's one cell.
  ASSERT_EQ(baseline["cells"].size(), 7U);
  for (const auto& cell : baseline["cells"]) {
    EXPECT_EQ(cell["verdict"], "slower") << cell.dump();
  }
}

TEST_F(CompareReport, DamagedInputExitsTwoNamingItAndWritesNothing) {
  ASSERT_EQ(
      run_compare(short_sweep({"--json", dir_ + "good.json"})).exit_status,
      std::optional<int>(0));
  for (const char* name :
       {"truncated.json", "future_version.json", "wrong_type.json"}) {
    SCOPED_TRACE(name);
    const std::string path = saved_fixtures + "/" + name;
    const std::string json = dir_ + "out.json";
    const auto run =
        run_compare({"report", dir_ + "good.json", path, "--json", json});
    EXPECT_EQ(run.exit_status, std::optional<int>(2));
    EXPECT_EQ(run.err.rfind("pi_compare: " + path + ": ", 0), 0U) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(std::filesystem::exists(json));
  }
}

TEST_F(CompareReport, BrokenInvariantInASavedSweepExitsOne) {
  // A sweep whose serial value drifts saves its runs all the same.
  const std::string saved = dir_ + "drifting.json";
  ASSERT_EQ(run_compare(short_sweep({"--json", saved}),
                        {{"FAKE_FAULT", "serial-value"}})
                .exit_status,
            std::optional<int>(1));
  const auto run = run_compare({"report", saved});
  EXPECT_EQ(run.exit_status, std::optional<int>(1)) << run.err;
  EXPECT_NE(run.err.find("serial-value-fixed"), std::string::npos) << run.err;
}

// One file named twice, under the same name or another spelling of it or
// through a link, is merged once, and said; with --reference it leaves no
// second sweep to compare.
TEST_F(CompareReport, OneFileNamedTwiceIsMergedOnceAndSaid) {
  const std::string saved = dir_ + "a.json";
  ASSERT_EQ(run_compare(short_sweep({"--json", saved})).exit_status,
            std::optional<int>(0));
  std::filesystem::create_symlink(saved, dir_ + "link.json");
  const std::size_t runs =
      nlohmann::json::parse(read_file(saved))["runs"].size();
  const auto merged =
      run_compare({"report", saved, dir_ + "./a.json", dir_ + "link.json",
                   "--json", dir_ + "merged.json"});
  ASSERT_EQ(merged.exit_status, std::optional<int>(0)) << merged.err;
  EXPECT_EQ(
      nlohmann::json::parse(read_file(dir_ + "merged.json"))["runs"].size(),
      runs);
  const std::string unwrapped = pi_test::unwrapped(merged.err);
  for (const std::string& again : {dir_ + "./a.json", dir_ + "link.json"}) {
    std::string said = "pi_compare: report: " + again;
    said += " is " + saved + " again; its runs are merged once";
    EXPECT_NE(unwrapped.find(said), std::string::npos) << merged.err;
  }
  const auto compared = run_compare({"report", saved, saved, "--reference"});
  EXPECT_EQ(compared.exit_status, std::optional<int>(2));
  EXPECT_NE(compared.err.find("--reference needs a second file"),
            std::string::npos)
      << compared.err;
}

}  // namespace
