// --budget spends the sweep's seconds where cells still want runs, and says so.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::read_file;
using pi_test::run_compare;

// --budget spends the sweep's time only where a cell still wants runs:
// steady stand-ins reach --precision in the first plan and get no more;
// noisy ones get rounds of runs up to --max-runs, each short cell saying
// about what it would still need; with --until-decided, decided verdicts ask
// for nothing and inconclusive ones for more. The budget is a hundred times
// what the sweeps take even on a loaded machine under a sanitizer, the cap
// on runs ends them, and the stand-ins' noise is drawn from the number of
// each call, so that no verdict depends on how fast the machine is or on
// the draw. A report of the saved sweep describes its runs in the sweep's
// words.
TEST(CompareBudget, SpendsTheBudgetOnlyWhereItIsWanted) {
  struct budget_case {
    const char* name;
    std::vector<std::string> more;
    bool until_decided;
    bool first_plan_only;
  };
  const std::string fake = pi_test::locations::fake_bin_dir;
  const std::vector<budget_case> cases{
      {"steady, precise at once",
       {"--bin-dir", fake, "--precision", "1", "--env", "FAKE_FAULT=none"},
       false,
       true},
      {"noisy, never precise",
       {"--bin-dir", fake, "--precision", "1", "--env", "FAKE_FAULT=noisy",
        "--programs", "pi_serial"},
       false,
       false},
      {"decided at once",
       {"--bin-dir", fake, "--until-decided", "--vary", "FAKE_FAULT=none",
        "--vary", "FAKE_FAULT=slow"},
       true,
       true},
      {"noisy against noisy, inconclusive",
       {"--bin-dir", fake, "--until-decided", "--vary", "SIDE=a", "--vary",
        "SIDE=b", "--env", "FAKE_FAULT=noisy", "--programs", "pi_serial"},
       true,
       false},
  };
  for (const budget_case& c : cases) {
    SCOPED_TRACE(c.name);
    const pi_test::scratch_folder scratch;
    const std::string dir = scratch.file("");
    std::vector<std::string> args{
        "--threads",  "1,2",
        "--warmup",   "0",
        "--budget",   "600",
        "--max-runs", "12",
        "--seed",     "9",
        "--json",     dir + "budget.json",
        "--markdown", dir + "budget.md",
        "--env",      "FAKE_RUN_COUNTER=" + dir + "calls"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto run = run_compare(args);
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    const auto document = nlohmann::json::parse(read_file(dir + "budget.json"));
    EXPECT_EQ(document["sweep"]["budget_seconds"], 600.0);
    EXPECT_EQ(document["sweep"]["until_decided"], c.until_decided);
    EXPECT_NE(run.out.find("within a budget of 600 s"), std::string::npos)
        << run.out;
    // Runs the budget held back were never planned: the sweep is whole.
    EXPECT_EQ(document["sweep"]["planned_runs"], document["runs"].size());
    EXPECT_EQ(run.out.find("stopped after"), std::string::npos) << run.out;
    const std::size_t first_plan = document["summary"].size() * 6;
    if (c.first_plan_only) {
      EXPECT_EQ(document["runs"].size(), first_plan);
    } else {
      EXPECT_GT(document["runs"].size(), first_plan);
    }
    const std::string markdown = read_file(dir + "budget.md");
    // A report of the saved sweep describes its runs as the sweep did.
    const auto report = run_compare(
        {"report", dir + "budget.json", "--markdown", dir + "report.md"});
    ASSERT_EQ(report.exit_status, std::optional<int>(0)) << report.err;
    const auto runs_said = [](const std::string& text) {
      const std::size_t from = text.find(" warm-up");
      return text.substr(from,
                         text.find(", ", text.find(" s, ", from) + 4) - from);
    };
    EXPECT_EQ(runs_said(read_file(dir + "report.md")), runs_said(markdown));
    for (const auto& cell : document["summary"]) {
      if (cell["precision_reached"] == false) {
        EXPECT_NE(markdown.find("(not reached"), std::string::npos);
        if (!cell["more_runs_needed"].is_null()) {
          EXPECT_GT(cell["more_runs_needed"], 0);
          EXPECT_GT(cell["more_seconds_needed"], 0.0);
        }
      }
    }
  }
}

// A budget shorter than the first plan is outrun, and the sweep says by how
// much rather than let the heading's "within a budget" stand alone; one it
// keeps says nothing of it.
TEST(CompareBudget, ABudgetOutrunIsSaid) {
  for (const char* seconds : {"0.01", "60"}) {
    SCOPED_TRACE(seconds);
    const auto run =
        run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
                     "1,2", "--warmup", "0", "--precision", "50", "--budget",
                     seconds, "--env", "FAKE_FAULT=none"});
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    const bool outrun = std::string(seconds) == "0.01";
    EXPECT_EQ(run.out.find(std::string("past its budget of ") + seconds +
                           " s: the first 6 runs of every cell always run") !=
                  std::string::npos,
              outrun)
        << run.out;
  }
}

// A budget is the whole sweep's, warm-ups included: the seconds the sweep
// says it took hold every run it made, warm-up or counted, one after
// another, and the outrun it reports is those seconds.
TEST(CompareBudget, ABudgetCountsTheWarmUps) {
  const pi_test::scratch_folder scratch;
  const std::string saved = scratch.file("sweep.json");
  const auto run =
      run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
                   "1,2", "--warmup", "3", "--precision", "50", "--budget",
                   "0.01", "--env", "FAKE_FAULT=none", "--json", saved});
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const auto document = nlohmann::json::parse(read_file(saved));
  double warmups = 0.0;
  double all = 0.0;
  for (const auto& each : document["runs"]) {
    all += each["process_seconds"].get<double>();
    if (each["warmup"] == true)
      warmups += each["process_seconds"].get<double>();
  }
  ASSERT_GT(warmups, 0.0);
  const double taken = document["sweep"]["sweep_seconds"];
  EXPECT_GE(taken, all) << "warm-ups took " << warmups << " s";
  const std::string said =
      fmt::format("the sweep took {:.3g} s, past its budget of 0.01 s", taken);
  EXPECT_NE(pi_test::unwrapped(run.out).find(said), std::string::npos)
      << said << "\n"
      << run.out;
}

// The outrun said from just past the budget, as the saved sweep's own
// seconds show it: a report of the sweep says what the sweep would have.
// The seconds are set in the saved file, so no verdict waits on how fast
// the machine runs the sweep.
TEST(CompareBudget, AnOutrunJustPastTheBudgetIsSaid) {
  const pi_test::scratch_folder scratch;
  const std::string saved = scratch.file("sweep.json");
  const auto sweep =
      run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
                   "1", "--warmup", "0", "--precision", "50", "--budget", "60",
                   "--env", "FAKE_FAULT=none", "--json", saved});
  ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
  const auto document = nlohmann::json::parse(read_file(saved));
  struct outrun_case {
    double seconds;
    bool said;  // a sliver past 60 s is within it as the heading rounds it
  };
  for (const outrun_case c : {outrun_case{60.3, false}, outrun_case{61.5, true},
                              outrun_case{75.0, true}}) {
    SCOPED_TRACE(c.seconds);
    auto edited = document;
    edited["sweep"]["sweep_seconds"] = c.seconds;
    const std::string path = scratch.file("edited.json");
    std::ofstream(path) << edited.dump();
    const auto report = run_compare({"report", path});
    ASSERT_EQ(report.exit_status, std::optional<int>(0)) << report.err;
    std::ostringstream said;
    said << "the sweep took " << c.seconds << " s, past its budget of 60 s";
    EXPECT_EQ(
        pi_test::unwrapped(report.out).find(said.str()) != std::string::npos,
        c.said)
        << report.out;
  }
}

}  // namespace
