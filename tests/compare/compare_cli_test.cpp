// pi_compare run as a user runs it: usage errors, invariants broken by
// stand-in programs, a hung program, and one real sweep with every export.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace {

pi_compare::child_result run_compare(
    std::vector<std::string> args,
    std::map<std::string, std::optional<std::string>> env = {}) {
  pi_compare::child_options options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.timeout_seconds = 120.0;
  return pi_compare::run_child(PI_COMPARE, options);
}

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(CompareUsage, BadInputExitsTwoWithOneClearLine) {
  struct usage_case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::string fake = "--bin-dir=" FAKE_BIN_DIR;
  const usage_case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--threads", "0"}, "--threads '0'"},
      {{"--threads", "abc"}, "--threads 'abc'"},
      {{"--runs", "0"}, "--runs"},
      {{"--programs", "pi_fast"}, "unknown program 'pi_fast'"},
      {{"--env", "NOVALUE"}, "expected NAME=VALUE"},
      {{"--bin-dir", "/nonexistent"},
       "pi_serial_plain not found in /nonexistent"},
      {{fake, "--json", "/nonexistent/sweep.json"},
       "cannot write /nonexistent/sweep.json"},
      {{fake, "--plot", "sweep.pdf"}, "must end in .svg or .png"},
  };
  for (const usage_case& c : cases) {
    const auto run = run_compare(c.args);
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
}

TEST(CompareUsage, PlotWithoutGnuplotNamesThePackage) {
  const auto run =
      run_compare({"--bin-dir", FAKE_BIN_DIR, "--plot", "sweep.svg"},
                  {{"PATH", "/nonexistent"}});
  EXPECT_EQ(run.exit_status, std::optional<int>(2));
  EXPECT_NE(run.err.find("gnuplot-nox"), std::string::npos) << run.err;
}

TEST(CompareUsage, HelpAndVersionExitZero) {
  const auto help = run_compare({"--help"});
  EXPECT_EQ(help.exit_status, std::optional<int>(0));
  EXPECT_NE(help.out.find("--threads"), std::string::npos);
  const auto version = run_compare({"--version"});
  EXPECT_EQ(version.exit_status, std::optional<int>(0));
  EXPECT_EQ(version.out.rfind("pi_compare ", 0), 0U) << version.out;
}

// Each fault makes one stand-in program break one invariant.
TEST(CompareInvariants, EachBrokenInvariantIsNamedAndFailsTheSweep) {
  struct fault_case {
    const char* fault;
    const char* invariant;
  };
  const fault_case cases[] = {
      {"exit-status", "exit-status"},
      {"report", "well-formed-report"},
      {"greeting", "greeting-per-thread"},
      {"serial-value", "serial-value-fixed"},
      {"team-of-one", "team-of-one-serial"},
      {"steady", "two-thread-partial-sums-steady"},
      {"near-pi", "within-1e-12-of-pi"},
  };
  for (const fault_case& c : cases) {
    const auto run =
        run_compare({"--bin-dir", FAKE_BIN_DIR, "--threads", "1,2", "--runs",
                     "8", "--warmup", "0", "--quiet", "--env",
                     std::string("FAKE_FAULT=") + c.fault});
    EXPECT_EQ(run.exit_status, std::optional<int>(1)) << c.fault;
    EXPECT_NE(run.err.find(std::string("FAILED ") + c.invariant),
              std::string::npos)
        << c.fault << ":\n"
        << run.err;
  }
  const auto clean = run_compare({"--bin-dir", FAKE_BIN_DIR, "--threads", "1,2",
                                  "--runs", "2", "--quiet"});
  EXPECT_EQ(clean.exit_status, std::optional<int>(0)) << clean.err;
  EXPECT_EQ(clean.err, "");
}

TEST(CompareInvariants, HungProgramIsKilledAtTheTimeoutAndTheRestKept) {
  const std::string json = testing::TempDir() + "hung.json";
  const auto run =
      run_compare({"--bin-dir", FAKE_BIN_DIR, "--threads", "1", "--runs", "1",
                   "--warmup", "0", "--quiet", "--timeout", "0.5", "--json",
                   json, "--env", "FAKE_FAULT=hang"});
  EXPECT_EQ(run.exit_status, std::optional<int>(1));
  EXPECT_NE(run.err.find("FAILED finished-in-time: pi_locked_terms"),
            std::string::npos)
      << run.err;
  const auto document = nlohmann::json::parse(read_file(json));
  ASSERT_EQ(document["runs"].size(), 4U);
  int timed_out = 0;
  for (const auto& entry : document["runs"]) {
    timed_out += entry["timed_out"].get<bool>() ? 1 : 0;
    if (!entry["timed_out"].get<bool>()) {
      EXPECT_FALSE(entry["report"].is_null());
    }
  }
  EXPECT_EQ(timed_out, 1);
}

TEST(CompareEndToEnd, RealSweepExportsEveryRunAndCell) {
  const std::string dir = testing::TempDir();
  std::vector<std::string> args{"--threads", "1,2",    "--runs",
                                "2",         "--seed", "7"};
  for (const char* kind : {"json", "csv", "markdown"}) {
    args.insert(args.end(), {std::string("--") + kind, dir + "sweep." + kind});
  }
#ifdef PI_HAVE_GNUPLOT
  args.insert(args.end(), {"--plot", dir + "sweep.svg"});
#endif
  const auto run = run_compare(args);
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  EXPECT_NE(run.out.find("seed 7"), std::string::npos) << run.out;

  const std::size_t runs_expected =
      std::size_t{4} * 2 * (2 + 1);  // programs, teams, runs
  const auto document = nlohmann::json::parse(read_file(dir + "sweep.json"));
  EXPECT_EQ(document["schema_version"], 1);
  EXPECT_EQ(document["sweep"]["seed"], 7);
  ASSERT_EQ(document["runs"].size(), runs_expected);
  for (const auto& entry : document["runs"]) {
    EXPECT_EQ(entry["exit_status"], 0);
    EXPECT_FALSE(entry["report"].is_null());
  }
  EXPECT_EQ(document["summary"].size(), 8U);
  EXPECT_TRUE(document["violations"].empty());

  const std::string csv = read_file(dir + "sweep.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'),
            static_cast<long>(runs_expected + 1));

  const std::string markdown = read_file(dir + "sweep.markdown");
  for (const char* program :
       {"pi_serial_plain", "pi_serial", "pi_partial_sums", "pi_locked_terms"}) {
    for (const char* team : {"1", "2"}) {
      EXPECT_NE(
          markdown.find(std::string("| ") + program + " | " + team + " |"),
          std::string::npos)
          << program << " with " << team << "\n"
          << markdown;
    }
  }
}

}  // namespace
