// Where the runs' threads ran and what disturbed them: the runtime's place
// lines read and taken out of the output, checked against the placement, a
// run that broke it left out with its reason, the user's own
// OMP_DISPLAY_AFFINITY left alone, and a real team of four on four cores.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "reading/affinity_lines.hpp"
#include "running/placement_check.hpp"
#include "support/cpu_core.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_compare::thread_affinity;

TEST(AffinityLines, ReadAndTakenOutLeavingWhatTheProgramPrinted) {
  std::string text =
      "pi_compare place: thread 0 of 2, CPUs 0-3,8\n"
      "Hello World from thread = 0 of threads 2\n"
      "pi_compare place: thread 1 of 2, CPUs 5\n"
      "pi_compare place: thread x of 2, CPUs 5\n"
      "pi_compare place: thread 1 of 2, CPUs 0-99999999\n"
      "Hello World from thread = 1 of threads 2\n"
      "pi_compare place: thread 1 of 2, CPUs 4,4,2";
  pi_compare::affinity_lines found;
  found.team = 2;
  found.machine_cpus = 9;
  pi_compare::take_affinity_lines(text, found);
  EXPECT_EQ(text,
            "Hello World from thread = 0 of threads 2\n"
            "Hello World from thread = 1 of threads 2\n");
  ASSERT_EQ(found.threads.size(), 3U);
  EXPECT_EQ(found.threads[0].cpus, (std::vector<int>{0, 1, 2, 3, 8}));
  EXPECT_EQ(found.threads[1].thread, 1);
  EXPECT_EQ(found.threads[1].team, 2);
  EXPECT_EQ(found.threads[2].cpus, (std::vector<int>{2, 4}));
  EXPECT_EQ(found.unreadable.size(), 2U);
  EXPECT_EQ(pi_compare::cpu_list_text({0, 1, 2, 3, 8, 10, 11}), "0-3,8,10-11");
}

// An unbound team lists every CPU on every line: on a large machine all of
// it is kept, and only what no team of that size could print is dropped.
TEST(AffinityLines, AnUnboundTeamOnALargeMachineIsKeptWhole) {
  std::string text;
  for (int thread = 0; thread < 200; ++thread) {
    text += "pi_compare place: thread " + std::to_string(thread) +
            " of 200, CPUs 0-383\n";
  }
  pi_compare::affinity_lines found;
  found.team = 200;
  found.machine_cpus = 384;
  pi_compare::take_affinity_lines(text, found);
  EXPECT_EQ(found.threads.size(), 200U);
  EXPECT_EQ(found.lines_past_limit, 0U);

  // One line more than the team could print is past the limit, and said.
  std::string flood = "pi_compare place: thread 0 of 200, CPUs 0-383\n";
  pi_compare::take_affinity_lines(flood, found);
  EXPECT_EQ(found.threads.size(), 200U);
  EXPECT_EQ(found.lines_past_limit, 1U);
  EXPECT_EQ(
      pi_compare::placement_problem(found, pi_compare::placement_rules{}),
      "the runtime's place lines name more than 76800 CPUs in all, more than "
      "200 threads can show on 384 CPUs; 1 line past them not kept");
}

// Only the runtime's own line says it could not place the threads: the
// same words within a program's line do not.
TEST(AffinityLines, OnlyTheRuntimesWholeLineSaysItCannotPlace) {
  const struct {
    const char* err;
    bool cannot_place;
  } cases[] = {
      {"libgomp: Error reading core/socket topology", true},
      {"\nlibgomp: Error reading core/socket topology\nHello\n", true},
      {"Error reading core/socket topology\n", false},
      {"note: libgomp: Error reading core/socket topology\n", false},
      {"libgomp: Error reading core/socket topology, said I\n", false},
      {"x libgomp: Error reading core/socket topology\n"
       "libgomp: Error reading core/socket topology\n",
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pi_compare::runtime_cannot_place(c.err), c.cannot_place) << c.err;
  }
}

TEST(PlacementCheck, EachRuleNamesTheThreadThatBrokeIt) {
  // CPUs 0-3 on cores 0 and 1 (two hardware threads each), 4 alone.
  const pi_compare::cpu_topology cpus{{0, 1, 2, 3, 4},
                                      {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}};
  const auto close_cores = pi_compare::rules_for(
      {{"OMP_PROC_BIND", "CLOSE"}, {"OMP_PLACES", "cores"}}, true, cpus);
  const auto users_own =
      pi_compare::rules_for({{"OMP_PROC_BIND", "true"}}, true, cpus);
  ASSERT_TRUE(close_cores.one_core_each);
  ASSERT_FALSE(users_own.one_core_each);
  const struct {
    const char* name;
    std::vector<thread_affinity> threads;
    const pi_compare::placement_rules& rules;
    const char* problem;  // a part of it, or "" for none
  } cases[] = {
      {"a core each",
       {{0, 3, {0, 1}}, {1, 3, {2, 3}}, {2, 3, {4}}},
       close_cores,
       ""},
      {"two cores",
       {{0, 2, {0}}, {1, 2, {1, 2}}},
       close_cores,
       "thread 1 was allowed CPUs 1-2, more than the one core"},
      {"shared",
       {{0, 2, {0}}, {1, 2, {1}}},
       close_cores,
       "threads 0 and 1 shared the core of CPU 1"},
      {"shared, more threads than cores",
       {{0, 4, {0}}, {1, 4, {2}}, {2, 4, {4}}, {3, 4, {0, 1}}},
       close_cores,
       ""},
      {"outside",
       {{0, 2, {0}}, {1, 2, {7}}},
       close_cores,
       "thread 1 was allowed CPU 7, outside the CPUs pi_compare may use "
       "(0-4)"},
      {"outside, any placement",
       {{0, 1, {0, 9}}},
       users_own,
       "allowed CPU 9, outside"},
      {"shared, any placement",
       {{0, 2, {0, 1, 2}}, {1, 2, {0, 1, 2}}},
       users_own,
       ""},
  };
  for (const auto& each : cases) {
    const std::string problem =
        pi_compare::placement_problem(each.threads, {}, each.rules);
    if (*each.problem == '\0') {
      EXPECT_EQ(problem, "") << each.name;
    } else {
      EXPECT_NE(problem.find(each.problem), std::string::npos)
          << each.name << ": " << problem;
    }
  }
  EXPECT_NE(
      pi_compare::placement_problem({}, {"pi_compare place: x"}, close_cores)
          .find("cannot be read"),
      std::string::npos);
}

using pi_test::read_file;
using pi_test::scratch_folder;

// The environment without any placement or display setting of the caller's.
std::map<std::string, std::optional<std::string>> clean_environment() {
  std::map<std::string, std::optional<std::string>> env;
  for (const char* name :
       {"OMP_PROC_BIND", "OMP_PLACES", "GOMP_CPU_AFFINITY", "KMP_AFFINITY",
        "OMP_DISPLAY_AFFINITY", "OMP_AFFINITY_FORMAT", "OMP_NUM_THREADS",
        "OMP_DYNAMIC", "OMP_THREAD_LIMIT"}) {
    env[name] = std::nullopt;
  }
  return env;
}

using pi_test::run_compare;

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

bool mentions_places(const std::string& text) {
  return text.find("pi_compare place:") != std::string::npos;
}

// Stand-ins that show places breaking the placement: every such run is left
// out of its cell, counted and named, the sweep fails on placed-as-asked,
// and no place line stays in the stored output.
TEST(ComparePlaces, ARunThatBrokeItsPlacementIsLeftOutWithTheReason) {
  const struct {
    const char* fault;
    const char* reason;
    bool team_of_one_broken;
  } cases[] = {
      {"foreign-cpu", "was allowed CPU 6000", true},
      {"misplaced", "threads 0 and 1 shared the core of CPU", false},
  };
  for (const auto& each : cases) {
    if (std::string(each.fault) == "misplaced" && usable_cpus() < 2) {
      continue;  // one CPU: a team of two cannot have two cores
    }
    const scratch_folder dir;
    const auto run =
        run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
                     "1,2", "--runs", "2", "--warmup", "0", "--seed", "5",
                     "--env", std::string("FAKE_FAULT=") + each.fault, "--json",
                     dir.file("sweep.json")},
                    clean_environment());
    EXPECT_EQ(run.exit_status, std::optional<int>(1)) << run.err;
    EXPECT_NE(run.err.find("FAILED placed-as-asked"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(each.reason), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("broke the placement"), std::string::npos)
        << run.out;
    const auto document =
        nlohmann::json::parse(read_file(dir.file("sweep.json")));
    for (const auto& entry : document["runs"]) {
      const bool plain = entry["program"] == "pi_serial_plain";
      const bool broken =
          !plain && (entry["team"] == 2 || each.team_of_one_broken);
      const std::string problem = entry["placement_problem"];
      EXPECT_EQ(problem.find(each.reason) != std::string::npos, broken)
          << each.fault << ": " << entry.dump();
      EXPECT_EQ(entry["valid"], !broken) << entry.dump();
      EXPECT_EQ(entry["affinity"].is_null(), plain) << entry.dump();
      EXPECT_FALSE(mentions_places(entry["stdout"])) << entry.dump();
      EXPECT_FALSE(mentions_places(entry["stderr"])) << entry.dump();
      EXPECT_FALSE(entry["report"].is_null()) << entry.dump();
    }
    for (const auto& cell : document["summary"]) {
      const bool plain = cell["program"] == "pi_serial_plain";
      const bool broken =
          !plain && (cell["team"] == 2 || each.team_of_one_broken);
      EXPECT_EQ(cell["misplaced"], broken ? 2 : 0) << cell.dump();
      EXPECT_EQ(cell["left_out"], broken ? 2 : 0) << cell.dump();
      EXPECT_EQ(cell["kernel_seconds"]["count"], broken ? 0 : 2) << cell.dump();
    }
  }
}

// OMP_DISPLAY_AFFINITY set by the user, in the environment or with --env:
// pi_compare adds neither it nor a format, so the stand-in shows no
// places, nothing is checked and nothing fails.
TEST(ComparePlaces, TheUsersOwnDisplaySettingIsLeftAlone) {
  for (const bool through_env_option : {false, true}) {
    const scratch_folder dir;
    std::vector<std::string> args{"--bin-dir", pi_test::locations::fake_bin_dir,
                                  "--threads", "1,2",
                                  "--runs",    "2",
                                  "--warmup",  "0",
                                  "--env",     "FAKE_FAULT=misplaced",
                                  "--json",    dir.file("sweep.json")};
    auto env = clean_environment();
    if (through_env_option) {
      args.insert(args.end(), {"--env", "OMP_DISPLAY_AFFINITY=false"});
    } else {
      env["OMP_DISPLAY_AFFINITY"] = "false";
    }
    const auto run = run_compare(args, env);
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    EXPECT_NE(run.out.find("Places: not checked, since OMP_DISPLAY_AFFINITY "
                           "is the user's own."),
              std::string::npos)
        << run.out;
    const auto document =
        nlohmann::json::parse(read_file(dir.file("sweep.json")));
    for (const auto& entry : document["runs"]) {
      EXPECT_TRUE(entry["affinity"].is_null()) << entry.dump();
      EXPECT_EQ(entry["placement_problem"], "") << entry.dump();
      EXPECT_EQ(entry["valid"], true) << entry.dump();
    }
  }
}

// A real team of four of pi_partial_sums: the runtime shows four places,
// each one core and no two the same, and its lines are gone from the stored
// output (LLVM's runtime prints them between the greetings, so the report
// parses only once they are taken out).
TEST(CompareEndToEnd, FourThreadsOfPartialSumsRunOnFourDistinctCores) {
  if (usable_cpus() < 4) {
    GTEST_SKIP() << "only " << usable_cpus()
                 << " CPUs usable: a team of four cannot have four cores";
  }
  const scratch_folder dir;
  const auto run = run_compare(
      {"--programs", "pi_serial_plain,pi_partial_sums", "--threads", "4",
       "--runs", "2", "--warmup", "0", "--json", dir.file("sweep.json")},
      clean_environment());
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const auto document =
      nlohmann::json::parse(read_file(dir.file("sweep.json")));
  int checked = 0;
  for (const auto& entry : document["runs"]) {
    // Counting critical entries (where the runtime allows it) adds an
    // untimed run of its own; the two timed ones are what was asked for.
    if (entry["program"] != "pi_partial_sums" || entry["warmup"] == true) {
      continue;
    }
    ++checked;
    EXPECT_EQ(entry["placement_problem"], "");
    EXPECT_FALSE(entry["report"].is_null()) << entry["stdout"];
    EXPECT_FALSE(mentions_places(entry["stdout"]));
    EXPECT_FALSE(mentions_places(entry["stderr"]));
    ASSERT_EQ(entry["affinity"].size(), 4U) << entry.dump();
    std::set<int> threads;
    std::set<std::string> cores;
    for (const auto& place : entry["affinity"]) {
      threads.insert(place["thread"].get<int>());
      std::set<std::string> own;
      for (const int cpu : place["cpus"]) own.insert(pi_test::core_name(cpu));
      EXPECT_EQ(own.size(), 1U) << place.dump();
      cores.insert(*own.begin());
    }
    EXPECT_EQ(threads, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(cores.size(), 4U) << entry["affinity"].dump();
  }
  EXPECT_EQ(checked, 2);
}

}  // namespace
