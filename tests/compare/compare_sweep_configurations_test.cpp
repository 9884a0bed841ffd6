// Several builds and settings compared in one sweep, and --precision's runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::read_file;
using pi_test::run_compare;

// Several builds and settings in one sweep, as the command line gives them.
TEST(CompareSweepConfigurations, BadBuildsAndSettingsExitTwoNamingThem) {
  // One refused command line: all its arguments, and a piece of the message that has to name what
  // was wrong with them.
  struct usage_case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::string fake = pi_test::locations::fake_bin_dir;
  // Several cases differ from an accepted command in one detail only. The folder "/." is spelled
  // differently from the first one, yet the repeated label gcc is what gets refused, and
  // --max-runs 7 is refused because --runs 8 raises its lowest value to 8. A single --vary makes
  // one configuration, which is not enough for --until-decided.
  const usage_case cases[] = {
      {{"--bin-dir", "gcc=" + fake, "--bin-dir", "clang=/nonexistent"},
       "--bin-dir clang=/nonexistent: pi_serial_plain not found in "
       "/nonexistent"},
      {{"--bin-dir", "gcc=" + fake, "--bin-dir", "gcc=" + fake + "/."},
       "the label 'gcc' is given twice"},
      {{"--bin-dir", "gcc=" + fake, "--bin-dir", "=" + fake},
       "the label before '=' is empty"},
      {{"--bin-dir", fake, "--vary", "OMP_PLACES={0}:4", "--vary",
        "OMP_PLACES={0}:4"},
       "--vary 'OMP_PLACES={0}:4' given twice"},
      {{"--bin-dir", fake, "--vary", "OMP_NUM_THREADS=2"},
       "--vary OMP_NUM_THREADS: the team sizes come from --threads"},
      {{"--bin-dir", fake, "--vary", "OMP_NUM_THREADS"}, "expected NAME=VALUE"},
      {{"--bin-dir", fake, "--env", "OMP_PLACES=cores", "--vary",
        "OMP_PLACES=threads"},
       "OMP_PLACES is also set by --env"},
      {{"--bin-dir", fake, "--max-runs", "9"}, "--max-runs needs --precision"},
      {{"--bin-dir", fake, "--max-cell-seconds", "9"},
       "--max-cell-seconds needs --precision"},
      {{"--bin-dir", fake, "--precision", "2", "--max-cell-seconds", "-1"},
       "--max-cell-seconds '-1'"},
      {{"--bin-dir", fake, "--precision", "2", "--runs", "5"},
       "--runs 5 with --precision: give at least 6"},
      {{"--bin-dir", fake, "--precision", "0"}, "--precision '0'"},
      {{"--bin-dir", fake, "--precision", "2", "--runs", "8", "--max-runs",
        "7"},
       "--max-runs '7': give a whole number from 8"},
      {{"--bin-dir", fake, "--budget", "5"},
       "--budget needs --precision or --until-decided"},
      {{"--bin-dir", fake, "--precision", "2", "--budget", "0"},
       "--budget '0': give the sweep's seconds"},
      {{"--bin-dir", fake, "--precision", "2", "--budget", "nan"},
       "--budget 'nan'"},
      {{"--bin-dir", fake, "--precision", "2", "--budget", "1", "--budget",
        "2"},
       "--budget given 2 times"},
      {{"--bin-dir", fake, "--until-decided"},
       "--until-decided needs --budget"},
      {{"--bin-dir", fake, "--until-decided", "--budget", "5"},
       "--until-decided needs --baseline or several configurations"},
      {{"--bin-dir", fake, "--until-decided", "--budget", "5", "--vary",
        "FAKE_FAULT=none"},
       "--until-decided needs --baseline or several configurations"},
      {{"--bin-dir", fake, "--until-decided", "--budget", "5", "--precision",
        "2", "--vary", "FAKE_FAULT=none", "--vary", "FAKE_FAULT=slow"},
       "--until-decided and --precision aim at different goals"},
      {{"--bin-dir", fake, "--until-decided", "--budget", "5", "--runs", "5",
        "--vary", "FAKE_FAULT=none", "--vary", "FAKE_FAULT=slow"},
       "--runs 5 with --budget: give at least 6"},
  };
  for (const usage_case& c : cases) {
    const auto run = run_compare(c.args);
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << ":\n"
                                                          << run.err;
    // A refused command leaves standard output empty, so whatever reads that output never sees
    // part of a result.
    EXPECT_EQ(run.out, "") << c.message;
  }
}

// A value reaches the programs whole, whatever it holds, and names its
// configuration; a varied placement is the user's for that configuration.
TEST(CompareSweepConfigurations, VariedValuesReachTheRunsWhole) {
  const pi_test::scratch_folder scratch;
  const std::string json = scratch.file("varied.json");
  const std::vector<std::string> values{"{0}:4", "{0,1},{2,3}", "a=b"};
  std::vector<std::string> args{"--bin-dir",  pi_test::locations::fake_bin_dir,
                                "--programs", "pi_serial",
                                "--threads",  "1",
                                "--runs",     "2",
                                "--warmup",   "0",
                                "--json",     json,
                                "--env",      "FAKE_FAULT=placement"};
  for (const std::string& value : values) {
    args.insert(args.end(), {"--vary", "OMP_PLACES=" + value});
  }
  const auto run = run_compare(args, {{"OMP_PROC_BIND", std::nullopt},
                                      {"OMP_PLACES", std::nullopt},
                                      {"GOMP_CPU_AFFINITY", std::nullopt},
                                      {"KMP_AFFINITY", std::nullopt}});
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const auto document = nlohmann::json::parse(read_file(json));
  ASSERT_EQ(document["sweep"]["configurations"].size(), values.size());
  // One program at one team size, run twice without warmups for each value: 2 × 3 = 6 runs.
  ASSERT_EQ(document["runs"].size(), 2 * values.size());
  for (const auto& entry : document["runs"]) {
    const std::string label = entry["config"];
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix. Cutting off just that prefix keeps later equals signs: "OMP_PLACES=a=b" leaves
    // "a=b".
    ASSERT_EQ(label.rfind("OMP_PLACES=", 0), 0U) << label;
    const std::string value = label.substr(std::string("OMP_PLACES=").size());
    EXPECT_NE(std::find(values.begin(), values.end(), value), values.end());
    EXPECT_EQ(entry["stderr"],
              "OMP_PROC_BIND=(unset) OMP_PLACES=" + value + "\n");
    // No --env sets a placement in this sweep, so "user" can only come from the varied variable.
    EXPECT_EQ(entry["placement"]["chosen_by"], "user");
    EXPECT_EQ(entry["placement"]["variables"]["OMP_PLACES"], value);
  }
  for (const char* shown : {"OMP_PLACES={0}:4", "OMP_PLACES={0,1},{2,3}"}) {
    EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
  }
}

// Three configurations of one build: the reference, one alike, one whose
// every time is doubled. Their runs interleave, every cell and run is
// labelled, and only the doubled one is called slower.
TEST(CompareSweepConfigurations,
     ConfigurationsInterleaveAndOnlyARealChangeIsMarked) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  const auto run = run_compare({"--bin-dir",  pi_test::locations::fake_bin_dir,
                                "--threads",  "1,2",
                                "--runs",     "6",
                                "--seed",     "3",
                                "--json",     dir + "three.json",
                                "--markdown", dir + "three.md",
                                "--csv",      dir + "three.csv",
                                "--vary",     "FAKE_FAULT=none",
                                "--vary",     "FAKE_FAULT=placement",
                                "--vary",     "FAKE_FAULT=slow"});
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const auto document = nlohmann::json::parse(read_file(dir + "three.json"));
  // In the order of the --vary options. The first one given is the reference that the others are
  // compared with, and the checks below rely on these positions.
  const std::vector<std::string> labels{
      "FAKE_FAULT=none", "FAKE_FAULT=placement", "FAKE_FAULT=slow"};

  // Any five consecutive counted runs hold all three configurations.
  std::vector<std::string> counted;
  for (const auto& entry : document["runs"]) {
    // The sweep does not set --warmup, so warmup runs are dropped here to leave exactly the runs
    // that the count below expects.
    if (!entry["warmup"].get<bool>()) counted.push_back(entry["config"]);
  }
  // Per configuration, three programs at two teams and the serial kernel's
  // one cell.
  constexpr std::size_t cells = std::size_t{3} * (3 * 2 + 1);
  // 21 cells of six runs each, 126 in all. It also has to stop the test on a mismatch, since the
  // windows below are only meaningful over the full list.
  ASSERT_EQ(counted.size(), cells * 6);
  // If the runs come in blocks of three with each configuration once, in whatever order, a window
  // of 2 × 3 − 1 = 5 holds a whole block wherever it starts. Adding 5 to k, instead of subtracting
  // it from the unsigned size, keeps the bound from wrapping round on a short list; with 126 runs
  // the last window starts at 121.
  for (std::size_t k = 0; k + 5 <= counted.size(); ++k) {
    for (const std::string& label : labels) {
      EXPECT_NE(std::find(counted.begin() + static_cast<long>(k),
                          counted.begin() + static_cast<long>(k) + 5, label),
                counted.begin() + static_cast<long>(k) + 5)
          << label << " missing from counted runs " << k << " to " << k + 4;
    }
  }

  ASSERT_EQ(document["summary"].size(), cells);
  for (const auto& cell : document["summary"]) {
    const std::string label = cell["config"];
    // Has to stop the test on an unknown label, because the last branch below takes whatever is
    // neither of the first two for the slow configuration.
    ASSERT_NE(std::find(labels.begin(), labels.end(), label), labels.end());
    EXPECT_EQ(cell["median_ci95"].size(), 2U);
    EXPECT_EQ(cell["speedup_ci95"].size(), 2U);
    // The reference has nothing to be compared with, so its ratio and verdict are null, not 1 and
    // "no change".
    if (label == labels[0]) {
      EXPECT_TRUE(cell["ratio"].is_null());
      EXPECT_TRUE(cell["verdict"].is_null());
    } else if (label == labels[1]) {
      EXPECT_EQ(cell["ratio"], 1.0);
      EXPECT_EQ(cell["verdict"], "no change");
    } else {
      EXPECT_EQ(cell["ratio"], 2.0);
      EXPECT_EQ(cell["verdict"], "slower");
    }
  }
  const std::string markdown = read_file(dir + "three.md");
  // One varied key: the column is headed by it and holds its values.
  EXPECT_NE(markdown.find("| FAKE_FAULT | program | threads |"),
            std::string::npos)
      << markdown;
  // The row holds only the value "slow", since the key already heads the column. The CSV, checked
  // at the end, keeps the whole label.
  EXPECT_NE(markdown.find("| slow | pi_locked_terms | 2 |"), std::string::npos)
      << markdown;
  std::size_t slower = 0;
  // The space before and the bar after restrict the count to table cells ending in this verdict,
  // so the word in running text is not counted.
  for (std::size_t at = markdown.find(" slower |"); at != std::string::npos;
       at = markdown.find(" slower |", at + 1)) {
    ++slower;
  }
  // Three programs at two teams, and pi_serial_plain, which has no team, in
  // one row.
  EXPECT_EQ(slower, 3U * 2 + 1) << markdown;
  // The commas on both sides make this a whole field: without the last one, pi_serial_plain would
  // match as well.
  EXPECT_NE(read_file(dir + "three.csv").find(",FAKE_FAULT=slow,pi_serial,"),
            std::string::npos);
}

// --fail-on-slower lets the comparison between configurations fail the
// sweep, and only a real slowdown does; without configurations it has
// nothing to gate on. A report of the saved sweep says and exits as the
// sweep decided, and of a file without the decision says none.
TEST(CompareSweepConfigurations, FailOnSlowerGatesOnlyARealSlowdown) {
  // The status is expected twice, from the sweep itself and from a report of its saved file.
  struct gate_case {
    const char* name;
    std::vector<std::string> varied;
    int status;
    const char* said;  // on the standard error, "" for nothing wanted
  };
  // Three different exits: 3 when the gate closes on a slowdown, 0 when it stays open, and 2 when
  // the command is refused because there is nothing to compare.
  const std::vector<gate_case> cases{
      {"twice as slow",
       {"--vary", "FAKE_FAULT=none", "--vary", "FAKE_FAULT=slow"},
       3,
       "'FAKE_FAULT=slow' is slower than 'FAKE_FAULT=none'"},
      {"alike",
       {"--vary", "FAKE_FAULT=none", "--vary", "FAKE_FAULT=placement"},
       0,
       ""},
      {"one configuration", {}, 2, "--fail-on-slower needs several"},
  };
  const pi_test::scratch_folder scratch;
  // One path serves all the cases, and each accepted sweep is read back before the next one runs.
  // The refused case never gets as far as reading it.
  const std::string saved = scratch.file("gate.json");
  for (const gate_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--bin-dir",
                                  pi_test::locations::fake_bin_dir,
                                  "--threads",
                                  "1,2",
                                  "--runs",
                                  "6",
                                  "--programs",
                                  "pi_serial,pi_partial_sums",
                                  "--fail-on-slower",
                                  "--json",
                                  saved};
    args.insert(args.end(), c.varied.begin(), c.varied.end());
    const auto run = run_compare(args);
    EXPECT_EQ(run.exit_status, std::optional<int>(c.status)) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // A refused command has made no decision, so there is no gate line to look for and no sweep of
    // its own to report on.
    if (c.status == 2) continue;
    // The second text stops after the first program named, so the list may go on with others.
    const std::string gate = c.status == 0
                                 ? "none named slower sweep-wide"
                                 : "; named slower sweep-wide: pi_serial";
    EXPECT_NE(run.out.find(gate), std::string::npos) << run.out;

    // The report is not given --fail-on-slower: its exit status has to follow from what the sweep
    // saved.
    const auto report = run_compare({"report", saved});
    EXPECT_EQ(report.exit_status, std::optional<int>(c.status)) << report.err;
    EXPECT_NE(report.out.find(gate), std::string::npos) << report.out;
    // The report names each configuration by its sweep too.
    EXPECT_EQ(
        report.err.find("FAKE_FAULT=slow' is slower than") == std::string::npos,
        c.status == 0)
        << report.err;

    // As a file saved before the decision was.
    nlohmann::json document = nlohmann::json::parse(read_file(saved));
    // Taken by reference, so that the fields are erased in the document itself and not in copies.
    // Other fields, the verdict among them, stay in the cells.
    for (auto& cell : document["summary"]) {
      cell.erase("adjusted_p_slower");
      cell.erase("named_slower");
    }
    const std::string older = scratch.file("older.json");
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // report below reads a complete file.
    std::ofstream(older) << document.dump();
    const auto undecided = run_compare({"report", older});
    // Holds for the case that is twice as slow too: the verdicts still in its cells do not close
    // the gate without the decision that was erased.
    EXPECT_EQ(undecided.exit_status, std::optional<int>(0)) << undecided.err;
    EXPECT_EQ(undecided.out.find("sweep-wide"), std::string::npos)
        << undecided.out;
  }
}

// --precision adds runs only where the median's interval is still too
// wide: a steady stand-in stops at the minimum, a noisy one at the cap of
// runs or of seconds, marked.
TEST(CompareSweepConfigurations, PrecisionStopsWhenReachedAndMarksTheCap) {
  struct precision_case {
    const char* fault;
    std::vector<std::string> extra;
    std::size_t runs_per_cell;
    bool reached;
  };
  // The steady case stops at the minimum of six, and the first noisy one runs on to the 12 that
  // --max-runs allows. In the last case a thousandth of a second is soon spent, yet each cell
  // still gets its six runs: the cap on seconds stops further runs, not the minimum.
  const precision_case cases[] = {
      {"none", {}, 6, true},
      {"noisy", {}, 12, false},
      {"noisy", {"--max-cell-seconds", "0.001"}, 6, false}};
  for (const precision_case& c : cases) {
    const pi_test::scratch_folder scratch;
    const std::string dir = scratch.file("");
    std::vector<std::string> args{
        "--bin-dir",   pi_test::locations::fake_bin_dir,
        "--programs",  "pi_serial,pi_partial_sums",
        "--threads",   "1,2",
        "--warmup",    "0",
        "--precision", "1",
        "--max-runs",  "12",
        "--json",      dir + "precise.json",
        "--markdown",  dir + "precise.md",
        "--env",       std::string("FAKE_FAULT=") + c.fault};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto run = run_compare(args);
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    const auto document =
        nlohmann::json::parse(read_file(dir + "precise.json"));
    EXPECT_EQ(document["sweep"]["precision_percent"], 1.0);
    // Two programs at two team sizes make four cells, and without warmups every run is counted:
    // 24, 48 and 24 runs for the three cases.
    EXPECT_EQ(document["runs"].size(), 4 * c.runs_per_cell) << c.fault;
    for (const auto& cell : document["summary"]) {
      // Checked cell by cell, because the total above would also come out right if one cell had
      // taken runs from another.
      EXPECT_EQ(cell["kernel_seconds"]["count"], c.runs_per_cell) << c.fault;
      EXPECT_EQ(cell["precision_reached"], c.reached) << c.fault;
    }
    // Comparing the two truth values checks both directions: the note has to be there when the
    // goal was missed and must be absent when it was reached.
    EXPECT_EQ(read_file(dir + "precise.md").find("* short of --precision") !=
                  std::string::npos,
              !c.reached)
        << c.fault;
  }
}

}  // namespace
