// Threads' placement and team sizes as the environment and pi_compare set them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/configuration.hpp"
#include "support/cpu_core.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::read_file;
using pi_test::run_compare;

// The CPUs a process may run on, as /proc writes them ("0-3,8").
std::string allowed_cpus_of(const std::string& process) {
  std::ifstream status("/proc/" + process + "/status");
  const std::string key = "Cpus_allowed_list:";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) {
      const std::size_t start = line.find_first_not_of(" \t", key.size());
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return "";
}

// The CPUs of such a list that share the first one's core, written alike.
std::string first_core_of(const std::string& list) {
  std::vector<int> cpus;
  std::stringstream ranges(list);
  for (std::string range; std::getline(ranges, range, ',');) {
    const std::size_t dash = range.find('-');
    const int low = std::stoi(range.substr(0, dash));
    const int high =
        dash == std::string::npos ? low : std::stoi(range.substr(dash + 1));
    for (int cpu = low; cpu <= high; ++cpu) cpus.push_back(cpu);
  }
  std::vector<int> same;
  for (const int cpu : cpus) {
    if (pi_test::core_name(cpu) == pi_test::core_name(cpus.front())) {
      same.push_back(cpu);
    }
  }
  return pi_compare::cpu_list_text(same);
}

// Threads are bound unless the environment places them; either way the
// table's heading, the JSON and the programs' environment agree.
TEST(CompareEnvironment, PlacementIsChosenOnlyWhenNobodySetOne) {
  struct placement_case {
    std::vector<std::string> extra;
    const char* chosen_by;
    const char* heading;
    const char* seen;  // what the stand-in found in its environment
  };
  const placement_case cases[] = {
      {{},
       "tool",
       "threads bound by pi_compare (OMP_PROC_BIND=close OMP_PLACES=cores; "
       "pi_serial_plain on the first core)",
       "OMP_PROC_BIND=close OMP_PLACES=cores"},
      {{"--env", "OMP_PROC_BIND=false"},
       "user",
       "threads placed as the environment says (OMP_PROC_BIND=false)",
       "OMP_PROC_BIND=false OMP_PLACES=(unset)"},
      {{"--unbound"},
       "unbound",
       "threads unbound (--unbound)",
       "OMP_PROC_BIND=(unset) OMP_PLACES=(unset)"},
  };
  const pi_test::scratch_folder scratch;
  const std::string json = scratch.file("placement.json");
  for (const placement_case& c : cases) {
    std::vector<std::string> args{"--bin-dir", pi_test::locations::fake_bin_dir,
                                  "--threads", "2",
                                  "--runs",    "1",
                                  "--warmup",  "0",
                                  "--json",    json,
                                  "--env",     "FAKE_FAULT=placement-cpus"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto run = run_compare(args, {{"OMP_PROC_BIND", std::nullopt},
                                        {"OMP_PLACES", std::nullopt},
                                        {"GOMP_CPU_AFFINITY", std::nullopt},
                                        {"KMP_AFFINITY", std::nullopt}});
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    // The heading is wrapped to the table's width.
    std::string heading = run.out.substr(0, run.out.find("\n\n"));
    std::replace(heading.begin(), heading.end(), '\n', ' ');
    EXPECT_NE(heading.find(c.heading), std::string::npos) << run.out;
    const auto document = nlohmann::json::parse(read_file(json));
    EXPECT_EQ(document["sweep"]["placement"]["chosen_by"], c.chosen_by);
    const std::string inherited = allowed_cpus_of("self");
    for (const auto& entry : document["runs"]) {
      EXPECT_EQ(entry["placement"]["chosen_by"], c.chosen_by);
      const std::string err = entry["stderr"];
      const std::string seen = err.substr(0, err.find('\n'));
      EXPECT_EQ(seen, c.seen) << c.chosen_by;
      const std::string cpus = err.substr(err.find("cpus ") + 5);
      // Only pi_compare's own placement binds the plain build, to the
      // first usable core, where the teams have their thread 0.
      if (entry["program"] == "pi_serial_plain" &&
          std::string(c.chosen_by) == "tool") {
        EXPECT_EQ(cpus, first_core_of(inherited) + "\n") << inherited;
      } else {
        EXPECT_EQ(cpus, inherited + "\n") << entry["program"];
      }
    }
  }
}

// The environment read as the runtimes read it: OMP_DYNAMIC=0 is false, so
// a short team still fails; a thread limit caps the team and the cell says
// which team ran.
TEST(CompareEnvironment, TeamRulesFollowTheRuntimes) {
  const auto short_team = run_compare(
      {"--bin-dir", pi_test::locations::fake_bin_dir, "--programs", "pi_serial",
       "--threads", "2", "--runs", "1", "--warmup", "0", "--quiet", "--env",
       "OMP_DYNAMIC=0", "--env", "FAKE_FAULT=greeting"});
  EXPECT_EQ(short_team.exit_status, std::optional<int>(1));
  EXPECT_NE(short_team.err.find("FAILED greeting-per-thread"),
            std::string::npos)
      << short_team.err;

  const pi_test::scratch_folder scratch;
  const std::string markdown = scratch.file("capped.md");
  const auto capped =
      run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
                   "1,2", "--runs", "1", "--warmup", "0", "--markdown",
                   markdown, "--env", "OMP_THREAD_LIMIT=1"});
  EXPECT_EQ(capped.exit_status, std::optional<int>(0)) << capped.err;
  EXPECT_NE(capped.err.find("OMP_THREAD_LIMIT=1 caps every team at 1"),
            std::string::npos)
      << capped.err;
  EXPECT_NE(read_file(markdown).find("| pi_partial_sums | 1 (asked 2) |"),
            std::string::npos)
      << read_file(markdown);
}

}  // namespace
