// Checks as they were made: each check's count of the runs it applied to,
// worked out again here from the runs in the JSON, in the verdict, the
// Markdown, the page and the JSON alike; a check that applied to no run
// said with its reason, never as held; and the note on a runtime without
// the tool interface only where a selected program is counted in.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/needed_libraries.hpp"
#include "support/counting_build.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/saved_sweeps.hpp"
#include "support/scratch_folder.hpp"

namespace {

using json = nlohmann::json;
using pi_test::read_file;
using pi_test::run_compare;
using pi_test::unwrapped;

// The runs each check applies to, by this test's reading of what each
// check is about; the two no stand-in run can give (places, counts) are
// left out.
std::map<std::string, std::size_t> applicable_runs(const json& runs) {
  std::map<std::string, std::size_t> applied;
  for (const json& run : runs) {
    const std::string program = run["program"];
    const int team = run["team"];
    for (const char* every : {"finished-in-time", "exit-status",
                              "well-formed-report", "within-1e-12-of-pi"}) {
      ++applied[every];
    }
    if (program != "pi_serial_plain") ++applied["greeting-per-thread"];
    if (program == "pi_serial_plain" || program == "pi_serial") {
      ++applied["serial-value-fixed"];
    } else if (team == 1) {
      ++applied["team-of-one-serial"];
    }
    if (program == "pi_partial_sums" && team == 2) {
      ++applied["two-thread-partial-sums-steady"];
    }
  }
  return applied;
}

std::string runs_text(std::size_t runs) {
  return std::to_string(runs) + " of " + std::to_string(runs) +
         (runs == 1 ? " run" : " runs");
}

TEST(ChecksMade, EachCheckCountsTheRunsItAppliedToAndSaysWhatWasNotMade) {
  const pi_test::counting_build counting;
  struct checks_case {
    const char* name;
    std::string bin_dir;
    std::vector<std::string> more;
    std::map<std::string, std::optional<std::string>> env;
    const char* uncounted;  // why critical entries went uncounted
  };
  const std::vector<checks_case> cases = {
      {"runtime without tools",
       counting.bin(),
       {},
       {{"FAKE_FAULT", "no-tool"}},
       "the OpenMP runtime loaded no critical-entry counter"},
      {"no counter",
       pi_test::locations::fake_bin_dir,
       {},
       {},
       "no critical-entry counter lies beside the programs"},
      {"two programs",
       pi_test::locations::fake_bin_dir,
       {"--programs", "pi_serial,pi_partial_sums"},
       {},
       "no critical-entry counter lies beside the programs"},
  };
  for (const checks_case& c : cases) {
    SCOPED_TRACE(c.name);
    const pi_test::scratch_folder folder;
    std::vector<std::string> args{"--bin-dir",  c.bin_dir,
                                  "--threads",  "1,2",
                                  "--runs",     "2",
                                  "--warmup",   "0",
                                  "--seed",     "5",
                                  "--json",     folder.file("sweep.json"),
                                  "--markdown", folder.file("sweep.md"),
                                  "--html",     folder.file("sweep.html")};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto sweep = run_compare(args, c.env);
    ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
    const json document = json::parse(read_file(folder.file("sweep.json")));
    const std::map<std::string, std::size_t> applied =
        applicable_runs(document["runs"]);

    const std::string not_made =
        "placed-as-asked not checked: no run showed its places; critical "
        "entries not counted: " +
        std::string(c.uncounted);
    const std::string verdict =
        std::to_string(applied.size()) + " checks held over " +
        std::to_string(document["runs"].size()) + " runs; " + not_made + "\n";
    const std::string out = unwrapped(sweep.out);
    EXPECT_NE(out.find("\n" + verdict), std::string::npos) << sweep.out;
    EXPECT_EQ(out.find("all 10 checks held"), std::string::npos);

    const std::string markdown = read_file(folder.file("sweep.md"));
    const std::string page = read_file(folder.file("sweep.html"));
    EXPECT_NE(markdown.find("- " + verdict), std::string::npos) << markdown;
    std::map<std::string, std::string> shown = {
        {"placed-as-asked", "not checked: no run showed its places"},
        {"critical-entries", "not counted: " + std::string(c.uncounted)}};
    for (const auto& [check, runs] : applied) shown[check] = runs_text(runs);
    ASSERT_EQ(shown.size(), 10U);
    for (const auto& [check, text] : shown) {
      std::string row = "| " + check;
      row += " | " + text + " |";
      EXPECT_NE(markdown.find(row), std::string::npos) << check << "\n"
                                                       << markdown;
      std::string html_row = "<tr><td>" + check;
      html_row +=
          text.rfind("not ", 0) == 0 ? "</td><td>" : "</td><td class=\"num\">";
      html_row += text + "</td></tr>";
      EXPECT_NE(page.find(html_row), std::string::npos) << check;
    }
    ASSERT_EQ(document["checks"].size(), 10U);
    for (const json& check : document["checks"]) {
      const std::string name = check["invariant"];
      const auto found = applied.find(name);
      EXPECT_EQ(check["runs_checked"],
                found == applied.end() ? 0 : found->second)
          << name;
      EXPECT_EQ(check["runs_failed"], 0) << name;
      EXPECT_EQ(check["not_checked"].is_null(), found != applied.end()) << name;
    }

    // Read again, the sweep's own reason is what its checks say.
    const auto again =
        run_compare({"report", folder.file("sweep.json"), "--quiet"});
    EXPECT_EQ(again.exit_status, std::optional<int>(0)) << again.err;
    EXPECT_EQ(unwrapped(again.out), verdict);
  }
}

// A file saved before the checks and the reasons were kept still loads,
// and its checks are made anew from its runs.
TEST(ChecksMade, AFileSavedWithoutThemHasItsChecksMadeAnew) {
  const auto report = run_compare(
      {"report", pi_test::saved_fixtures + "/good_v1.json", "--quiet"});
  EXPECT_EQ(report.exit_status, std::optional<int>(0)) << report.err;
  EXPECT_EQ(unwrapped(report.out),
            "8 checks held over 8 runs; placed-as-asked not checked: no run "
            "showed its places; critical entries not counted: no run wrote a "
            "count\n");
}

// The real programs, built with GCC, link a runtime without the tool
// interface: that is said once, without a folder, only when a selected
// program enters a critical construct, and the checks give it as the
// reason in either case.
TEST(ChecksMade, RuntimeNoteOnlyWhereACriticalConstructIsEntered) {
  const auto needed = pi_compare::needed_libraries(
      std::string(pi_test::locations::bin_dir) + "/pi_partial_sums");
  ASSERT_TRUE(needed);
  bool gomp = false;
  for (const std::string& library : *needed) {
    gomp = gomp || library.rfind("libgomp.so", 0) == 0;
  }
  if (!gomp) GTEST_SKIP() << "the programs link a runtime with tools";
  const std::string note = "GCC's OpenMP runtime has no tool interface";
  for (const char* programs :
       {"pi_serial_plain,pi_serial", "pi_serial,pi_partial_sums"}) {
    SCOPED_TRACE(programs);
    const auto sweep = run_compare({"--bin-dir", pi_test::locations::bin_dir,
                                    "--programs", programs, "--threads", "1",
                                    "--runs", "1", "--warmup", "0"});
    ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
    const std::size_t first = sweep.err.find(note);
    if (std::string(programs).find("pi_partial_sums") == std::string::npos) {
      EXPECT_EQ(first, std::string::npos) << sweep.err;
    } else {
      ASSERT_NE(first, std::string::npos) << sweep.err;
      EXPECT_EQ(sweep.err.find(note, first + 1), std::string::npos);
      const std::string line =
          sweep.err.substr(first, sweep.err.find('\n', first) - first);
      EXPECT_EQ(line, note +
                          ": critical entries are not counted, and ns/entry "
                          "divides by the 10000000 terms");
    }
    EXPECT_NE(unwrapped(sweep.out).find(
                  "critical entries not counted: GCC's runtime has no tool "
                  "interface\n"),
              std::string::npos)
        << sweep.out;
  }
}

}  // namespace
