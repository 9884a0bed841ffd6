// pi_compare's figures held against its own raw runs: stand-ins whose times
// are a known function of program, team and configuration, and every figure
// of the summary and of the baseline comparison worked out again here, from
// the runs in the JSON, by code of this test's own. The stand-ins also count
// critical entries as the counter would, so the counts and the invariant on
// them are held here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "base/needed_libraries.hpp"
#include "running/configuration_setup.hpp"
#include "running/sweep_runner.hpp"
#include "support/counting_build.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using json = nlohmann::json;

constexpr double terms = 1e7;  // written out: the programs' term count

using pi_test::counting_build;
using pi_test::read_file;
using pi_test::run_compare;

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The kernel times of the valid counted runs of a cell (team 0: any team).
std::vector<double> kernel_times(const json& document,
                                 const std::string& config,
                                 const std::string& program, int team) {
  std::vector<double> times;
  for (const json& run : document["runs"]) {
    if (run["config"] == config && run["program"] == program &&
        (team == 0 || run["team"] == team) && !run["warmup"].get<bool>() &&
        run["valid"].get<bool>()) {
      times.push_back(run["report"]["timeofday_seconds"]);
    }
  }
  return times;
}

// The count of the cell's counting run, the one untimed run that has one.
std::optional<std::int64_t> counted_entries(const json& document,
                                            const std::string& config,
                                            const std::string& program,
                                            int team) {
  std::optional<std::int64_t> count;
  for (const json& run : document["runs"]) {
    if (run["config"] == config && run["program"] == program &&
        run["team"] == team && !run["critical_entries"].is_null()) {
      EXPECT_TRUE(run["warmup"].get<bool>()) << "a timed run was counted";
      EXPECT_FALSE(count) << "two counting runs in one cell";
      count = run["critical_entries"].get<std::int64_t>();
    }
  }
  return count;
}

// Equal but for the rounding of a different order of the same operations.
void expect_same(const json& tool, double ours, const std::string& what) {
  ASSERT_TRUE(tool.is_number()) << what << ": " << tool.dump();
  EXPECT_NEAR(tool.get<double>(), ours, 1e-12 * std::fabs(ours)) << what;
}

std::string cell_name(const json& cell) {
  return cell["config"].get<std::string>() + " " +
         cell["program"].get<std::string>() + " x" +
         std::to_string(cell["team"].get<int>());
}

// Every figure of every cell, from the raw runs.
void expect_summary_from_runs(const json& document) {
  const std::string reference = document["sweep"]["configurations"][0]["label"];
  for (const json& cell : document["summary"]) {
    const std::string name = cell_name(cell);
    SCOPED_TRACE(name);
    const std::string config = cell["config"];
    const std::string program = cell["program"];
    const int team = cell["team"];
    const std::vector<double> times =
        kernel_times(document, config, program, team);
    ASSERT_FALSE(times.empty());
    const double median = median_of(times);
    const json& kernel = cell["kernel_seconds"];
    EXPECT_EQ(kernel["count"], times.size());
    expect_same(kernel["median"], median, "median");
    expect_same(kernel["min"], *std::min_element(times.begin(), times.end()),
                "min");
    expect_same(kernel["max"], *std::max_element(times.begin(), times.end()),
                "max");
    expect_same(cell["ns_per_term"], median / terms * 1e9, "ns per term");

    const double speedup =
        median_of(kernel_times(document, config, "pi_serial_plain", 0)) /
        median;
    expect_same(cell["speedup"], speedup, "speedup");
    // A team's share of the speedup; the serial kernel has no team.
    if (program == "pi_serial_plain") {
      EXPECT_TRUE(cell["efficiency"].is_null());
    } else {
      expect_same(cell["efficiency"], speedup / team, "efficiency");
    }

    const std::optional<std::int64_t> count =
        counted_entries(document, config, program, team);
    if (count) {
      EXPECT_EQ(cell["critical_entries"], *count);
    } else {
      EXPECT_TRUE(cell["critical_entries"].is_null());
    }
    if (program == "pi_locked_terms") {
      ASSERT_TRUE(count);
      const double partial =
          median_of(kernel_times(document, config, "pi_partial_sums", team));
      expect_same(cell["lock_cost_ns"],
                  (median - partial) * 1e9 / static_cast<double>(*count),
                  "ns per critical entry");
    } else {
      EXPECT_TRUE(cell["lock_cost_ns"].is_null());
    }

    if (config == reference) {
      EXPECT_TRUE(cell["ratio"].is_null());
    } else {
      expect_same(
          cell["ratio"],
          median / median_of(kernel_times(document, reference, program, team)),
          "ratio to the reference configuration");
    }
  }
}

// Every cell of the comparison with the baseline, from both files' runs.
void expect_baseline_from_runs(const json& document, const json& old) {
  const json& cells = document["baseline"]["cells"];
  ASSERT_EQ(cells.size(), document["summary"].size());
  for (const json& cell : cells) {
    const std::string name = cell_name(cell);
    SCOPED_TRACE(name);
    const std::vector<double> now =
        kernel_times(document, cell["config"], cell["program"], cell["team"]);
    const std::vector<double> before =
        kernel_times(old, cell["config"], cell["program"], cell["team"]);
    expect_same(cell["new_median"], median_of(now), "new median");
    expect_same(cell["baseline_median"], median_of(before), "old median");
    expect_same(cell["ratio"], median_of(now) / median_of(before),
                "ratio to the baseline");
  }
}

// Two configurations, the second half as fast again, after a baseline
// sweep 30 % slower than both: known ratios, certain verdicts.
TEST(CompareFigures, EveryFigureFollowsFromTheRawRuns) {
  const counting_build build;
  const std::vector<std::string> sweep{"--bin-dir",
                                       build.bin(),
                                       "--threads",
                                       "1,2,3",
                                       "--runs",
                                       "6",
                                       "--warmup",
                                       "1",
                                       "--seed",
                                       "11",
                                       "--quiet",
                                       "--env",
                                       "FAKE_FAULT=scaling",
                                       "--vary",
                                       "FAKE_SCALE=100",
                                       "--vary",
                                       "FAKE_SCALE=150"};
  std::vector<std::string> before = sweep;
  before.insert(before.end(),
                {"--label", "before", "--json", build.file("old.json")});
  const auto old_run = run_compare(before, {{"FAKE_SWEEP_SCALE", "130"}});
  ASSERT_EQ(old_run.exit_status, std::optional<int>(0)) << old_run.err;

  // The same files ran every cell slower before, which the comparison
  // would take for the machine's drift; these figures are the raw ratios.
  std::vector<std::string> after = sweep;
  after.insert(after.end(),
               {"--label", "after", "--json", build.file("new.json"),
                "--baseline", build.file("old.json"), "--no-drift-correction"});
  const auto new_run = run_compare(after);
  // Faster than the baseline everywhere: no regression, status 0.
  ASSERT_EQ(new_run.exit_status, std::optional<int>(0)) << new_run.err;

  const json old = json::parse(read_file(build.file("old.json")));
  const json document = json::parse(read_file(build.file("new.json")));
  // Per configuration, three programs at three teams and the serial
  // kernel's one cell.
  ASSERT_EQ(document["summary"].size(), 2U * (3 * 3 + 1));
  expect_summary_from_runs(old);
  expect_summary_from_runs(document);
  expect_baseline_from_runs(document, old);

  // The stand-ins' design shows through: half as fast again, 30 % faster
  // than before, and so called everywhere.
  for (const json& cell : document["summary"]) {
    if (cell["config"] != "FAKE_SCALE=150") continue;
    EXPECT_NEAR(cell["ratio"].get<double>(), 1.5, 0.04) << cell_name(cell);
    EXPECT_EQ(cell["verdict"], "slower") << cell_name(cell);
  }
  for (const json& cell : document["baseline"]["cells"]) {
    EXPECT_NEAR(cell["ratio"].get<double>(), 1 / 1.3, 0.03) << cell_name(cell);
    EXPECT_EQ(cell["verdict"], "faster") << cell_name(cell);
  }
}

// The counts reach the JSON from untimed runs only, every cell built with
// OpenMP has one, and a count that is not the program's is a violation.
TEST(CompareCriticalEntries, CountedOnceAPerCellAndCheckedAsAnInvariant) {
  const counting_build build;
  const std::vector<std::string> sweep{
      "--bin-dir", build.bin(), "--threads", "1,3",     "--runs",
      "2",         "--warmup",  "0",         "--quiet", "--json"};
  struct count_case {
    const char* fault;
    int exit_status;
    const char* problem;  // in stderr, or ""
  };
  const count_case cases[] = {
      {"none", 0, ""},
      {"reduction", 1,
       "FAILED critical-entries: pi_locked_terms with 1 thread"},
  };
  for (const count_case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::vector<std::string> args = sweep;
    args.push_back(build.file(std::string(c.fault) + ".json"));
    const auto run = run_compare(args, {{"FAKE_FAULT", c.fault}});
    EXPECT_EQ(run.exit_status, std::optional<int>(c.exit_status)) << run.err;
    EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
    const json document =
        json::parse(read_file(build.file(std::string(c.fault) + ".json")));
    std::map<std::string, std::vector<std::int64_t>> counts;
    for (const json& entry : document["runs"]) {
      if (entry["critical_entries"].is_null()) continue;
      EXPECT_TRUE(entry["warmup"].get<bool>());
      counts[entry["program"]].push_back(entry["critical_entries"]);
    }
    const std::int64_t per_term = c.exit_status == 0 ? 10000000 : 0;
    EXPECT_EQ(counts, (std::map<std::string, std::vector<std::int64_t>>{
                          {"pi_serial", {0, 0}},
                          {"pi_partial_sums", {1, 3}},
                          {"pi_locked_terms", {per_term, per_term}}}));
    // Saved and read again, the counts are checked anew.
    const auto again = run_compare(
        {"report", build.file(std::string(c.fault) + ".json"), "--quiet"});
    EXPECT_EQ(again.exit_status, std::optional<int>(c.exit_status))
        << again.err;
    EXPECT_NE(again.err.find(c.problem), std::string::npos) << again.err;
  }
}

// A runtime that loads no tool leaves every run uncounted, says so once,
// and fails nothing.
TEST(CompareCriticalEntries, RuntimeWithoutToolsIsSaidOnceAndFailsNothing) {
  const counting_build build;
  const auto run =
      run_compare({"--bin-dir", build.bin(), "--threads", "1,2", "--runs", "2",
                   "--warmup", "0", "--json", build.file("uncounted.json")},
                  {{"FAKE_FAULT", "no-tool"}});
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const std::string note = "loaded no critical-entry counter";
  const std::size_t first = run.err.find(note);
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(note, first + 1), std::string::npos) << run.err;
  const json document = json::parse(read_file(build.file("uncounted.json")));
  for (const json& cell : document["summary"]) {
    EXPECT_TRUE(cell["critical_entries"].is_null()) << cell.dump();
  }
  EXPECT_NE(document["warnings"].dump().find(note), std::string::npos);
}

// The runtime a build links, read from its programs without running them.
TEST(CompareCriticalEntries, RuntimeIsReadFromTheProgramsDynamicSection) {
  const auto needed = pi_compare::needed_libraries(
      std::string(pi_test::locations::bin_dir) + "/pi_partial_sums");
  ASSERT_TRUE(needed);
  const bool gomp = std::any_of(needed->begin(), needed->end(), [](auto& name) {
    return name.rfind("libgomp.so", 0) == 0;
  });
  const bool omp = std::any_of(needed->begin(), needed->end(), [](auto& name) {
    return name.rfind("libomp.so", 0) == 0;
  });
  EXPECT_NE(gomp, omp) << ::testing::PrintToString(*needed);
  const auto plain = pi_compare::needed_libraries(
      std::string(pi_test::locations::bin_dir) + "/pi_serial_plain");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(std::none_of(plain->begin(), plain->end(), [](auto& name) {
    return name.find("omp") != std::string::npos;
  })) << ::testing::PrintToString(*plain);
  EXPECT_FALSE(pi_compare::needed_libraries(
      std::string(pi_test::locations::fake_bin_dir) + "/pi_serial"));
  EXPECT_FALSE(pi_compare::needed_libraries(
      std::string(pi_test::locations::bin_dir) + "/no_such_program"));

  // The note is said only where a program enters a critical construct,
  // and names no folder; the reason goes to the checks either way.
  const auto choice = pi_compare::choose_counting(
      pi_test::locations::bin_dir,
      {"pi_serial_plain", "pi_serial", "pi_partial_sums"});
  const auto serial_only = pi_compare::choose_counting(
      pi_test::locations::bin_dir, {"pi_serial_plain", "pi_serial"});
  if (gomp) {
    for (const auto& each : {choice, serial_only}) {
      EXPECT_EQ(each.counter, "");
      EXPECT_EQ(each.reason, "GCC's runtime has no tool interface");
    }
    EXPECT_EQ(choice.note,
              "GCC's OpenMP runtime has no tool interface: critical entries "
              "are not counted, and ns/entry divides by the 10000000 terms");
    EXPECT_EQ(serial_only.note, "");
  }
#ifdef PI_COUNTS_CRITICAL
  EXPECT_EQ(choice.counter,
            pi_compare::counter_beside(pi_test::locations::bin_dir));
  EXPECT_EQ(choice.reason, "");
#endif
  // Nothing built with OpenMP: nothing to count, nothing to say.
  const auto plain_only = pi_compare::choose_counting(
      pi_test::locations::bin_dir, {"pi_serial_plain"});
  EXPECT_EQ(plain_only.counter, "");
  EXPECT_EQ(plain_only.note, "");
  EXPECT_EQ(plain_only.reason, "no selected program is built with OpenMP");
}

TEST(CompareCriticalEntries, OnlyTheCountersExactLineIsACount) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"critical entries: 10000000\n", 10000000},
      {"critical entries: 0\n", 0},
      {"", std::nullopt},
      {"critical entries: 12", std::nullopt},
      {"critical entries: -1\n", std::nullopt},
      {"critical entries: 1 2\n", std::nullopt},
      {"critical entries: \n", std::nullopt},
      {"critical entries: 9999999999999999999\n", std::nullopt},
      {"Critical entries: 3\n", std::nullopt},
  };
  for (const auto& [text, count] : cases) {
    EXPECT_EQ(pi_compare::read_count(text), count) << text;
  }
}

}  // namespace
