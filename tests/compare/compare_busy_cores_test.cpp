// CPU/wall counts what the kernel charged to the whole process, every thread.
#include <gtest/gtest.h>

#include <algorithm>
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

// The busy stand-in's own account: "busy wall START END", then the shell's
// `times` (user and system of itself, then of its reaped children, each as
// XmY.YYYs). Returns its CPU over its wall time, or 0 when it is not there.
double own_cpu_per_wall(const std::string& err) {
  std::istringstream lines(err);
  std::string word;
  double start = 0.0;
  double end = 0.0;
  if (!(lines >> word) || word != "busy" || !(lines >> word) ||
      word != "wall" || !(lines >> start >> end) || end <= start) {
    return 0.0;
  }
  double cpu = 0.0;
  for (int k = 0; k < 4 && lines >> word; ++k) {
    const std::size_t m = word.find('m');
    if (m == std::string::npos) return 0.0;
    cpu += 60.0 * std::stod(word.substr(0, m)) + std::stod(word.substr(m + 1));
  }
  return cpu / (end - start);
}

// CPU/wall counts what the kernel charged to the whole process: a stand-in
// that keeps two threads busy reports its own accounting, and the tool must
// arrive at the same figure from outside. The programs' clock() ratio (the
// stand-in prints a clock() of a microsecond) would not, nor would the main
// process alone (asleep), however few cores the load leaves the two threads.
TEST(CompareBusyCores, CpuPerWallCountsEveryBusyThread) {
  const pi_test::scratch_folder scratch;
  const std::string json = scratch.file("busy.json");
  const auto run = run_compare({"--bin-dir", pi_test::locations::fake_bin_dir,
                                "--programs", "pi_partial_sums", "--threads",
                                "2", "--runs", "3", "--warmup", "0", "--quiet",
                                "--json", json, "--env", "FAKE_FAULT=busy"});
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const auto document = nlohmann::json::parse(read_file(json));
  std::vector<double> own;
  for (const auto& entry : document["runs"]) {
    const double reported = own_cpu_per_wall(entry["stderr"]);
    const double measured = (entry["user_seconds"].get<double>() +
                             entry["system_seconds"].get<double>()) /
                            entry["process_seconds"].get<double>();
    EXPECT_NEAR(measured, reported, 0.15 * reported);
    own.push_back(reported);
  }
  std::sort(own.begin(), own.end());
  // Even a machine loaded far beyond its cores gives the spinners this.
  EXPECT_GT(own[1], 0.05);
  ASSERT_EQ(document["summary"].size(), 1U);
  const double cpu_per_wall = document["summary"][0]["cpu_per_wall"];
  EXPECT_NEAR(cpu_per_wall, own[1], 0.15 * own[1]);
  EXPECT_LT(document["summary"][0]["clock_per_wall"].get<double>(), 0.01);
}

}  // namespace
