// The serial kernel without OpenMP is one cell per configuration, also in a
// saved sweep that ran it at every team size, as older sweeps did.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/count_of.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::count_of;

using nlohmann::json;
using pi_test::read_file;
using pi_test::run_compare;

constexpr int teams = 5;
constexpr int runs_per_team = 2;

// The kernel time of the plain run k, distinct for every run and growing
// with its team, so that the team-1 runs alone have another median than
// all of them.
// A quotient of whole numbers, so that it is the double its printed
// figure reads back as.
double plain_seconds(int k) { return (100.0 + 10.0 * k) / 10000.0; }

// A saved sweep as one made before the serial kernel had one cell: its runs
// at each of five teams, each team's repeats from 0, every report
// consistent with its time.
json with_plain_at_every_team(json document) {
  json plain_run;
  json runs = json::array();
  for (const json& run : document["runs"]) {
    if (run["program"] == "pi_serial_plain") {
      plain_run = run;
    } else {
      runs.push_back(run);
    }
  }
  EXPECT_FALSE(plain_run.is_null());
  const std::regex timeofday(R"((gettimeofday\)\s+= ) *[0-9.]+)");
  for (int k = 0; k < teams * runs_per_team; ++k) {
    json run = plain_run;
    const double seconds = plain_seconds(k);
    run["team"] = k % teams + 1;
    run["repeat"] = k / teams;
    run["report"]["timeofday_seconds"] = seconds;
    // As the programs print it.
    char figure[16];
    std::snprintf(figure, sizeof figure, "%12.4g", seconds);
    run["stdout"] = std::regex_replace(run["stdout"].get<std::string>(),
                                       timeofday, std::string("$01") + figure);
    runs.push_back(run);
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    runs[k]["order"] = static_cast<int>(k);
  }
  document["sweep"]["planned_runs"] = runs.size();
  document["runs"] = runs;
  return document;
}

// One row on the terminal, in the Markdown and on the page; the speedups
// divide by the median of all its runs; its runs keep their saved teams.
TEST(ReferenceCell, SavedAtFiveTeamsShowsOnceAndPoolsItsRuns) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  const auto sweep = run_compare(
      {"--bin-dir", pi_test::locations::fake_bin_dir, "--threads", "1,2,3,4,5",
       "--runs", "3", "--warmup", "0", "--seed", "5", "--programs",
       "pi_serial_plain,pi_serial", "--json", dir + "new.json"});
  ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
  {
    std::ofstream old(dir + "old.json");
    old << with_plain_at_every_team(json::parse(read_file(dir + "new.json")));
  }

  const auto report = run_compare(
      {"report", dir + "old.json", "--json", dir + "again.json", "--markdown",
       dir + "again.md", "--html", dir + "again.html", "--color", "never"});
  ASSERT_EQ(report.exit_status, std::optional<int>(0)) << report.err;
  EXPECT_EQ(count_of(report.out, "\npi_serial_plain "), 1U) << report.out;
  EXPECT_EQ(count_of(report.out, "pi_serial_plain with"), 0U) << report.out;
  EXPECT_EQ(count_of(read_file(dir + "again.md"), "| pi_serial_plain |"), 1U);
  const std::string page = read_file(dir + "again.html");
  // In each of the page's tables as one cell of a program with a team.
  const std::size_t page_rows =
      count_of(page, R"(data-program="pi_serial_plain" data-team="1"><td>)");
  EXPECT_GT(page_rows, 0U);
  EXPECT_EQ(count_of(page, R"(data-program="pi_serial_plain")"),
            count_of(page, R"(data-program="pi_serial" data-team="1")"));
  EXPECT_EQ(page_rows,
            count_of(page, R"(data-program="pi_serial" data-team="1"><td>)"));
  EXPECT_EQ(count_of(page, "pi_serial_plain with"), 0U);

  const json again = json::parse(read_file(dir + "again.json"));
  // The middle two of its ten runs, which grow with k; its team-1 runs
  // alone (k = 0 and 5) would give another.
  const double pooled_median = (plain_seconds(4) + plain_seconds(5)) / 2;
  std::size_t plain_cells = 0;
  std::size_t serial_cells = 0;
  for (const json& cell : again["summary"]) {
    if (cell["program"] == "pi_serial_plain") {
      ++plain_cells;
      EXPECT_EQ(cell["team"], 1);
      EXPECT_EQ(cell["kernel_seconds"]["count"], teams * runs_per_team);
      EXPECT_NEAR(cell["kernel_seconds"]["median"].get<double>(), pooled_median,
                  1e-12);
      EXPECT_TRUE(cell["efficiency"].is_null()) << cell.dump();
    } else {
      ++serial_cells;
      const double median = cell["kernel_seconds"]["median"];
      EXPECT_NEAR(cell["speedup"].get<double>(), pooled_median / median, 1e-9)
          << cell.dump();
    }
  }
  EXPECT_EQ(plain_cells, 1U);
  EXPECT_EQ(serial_cells, static_cast<std::size_t>(teams));
  // The saved file is data: every run keeps the team it was saved with.
  std::vector<int> saved_teams;
  for (const json& run : again["runs"]) {
    if (run["program"] == "pi_serial_plain") saved_teams.push_back(run["team"]);
  }
  EXPECT_EQ(saved_teams, (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
}

}  // namespace
