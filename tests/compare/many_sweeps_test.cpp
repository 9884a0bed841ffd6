// Many saved sweeps merged, as a Slurm array over a cluster leaves them:
// `pi_compare report --reference` over nine one-node sweeps, one of them
// slower. The stand-ins' constant times make every verdict certain.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "support/count_of.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"
#include "writing/node_spread.hpp"

namespace {

using pi_test::count_of;

std::string without_lines_holding(const std::string& text,
                                  const std::string& part) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (line.find(part) == std::string::npos) kept += line;
    start = end;
  }
  return kept;
}

// A saved sweep's text under another label.
std::string relabelled(std::string text, const std::string& from,
                       const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The data the page embeds.
nlohmann::json embedded_data(const std::string& page) {
  const std::string opening =
      R"(<script type="application/json" id="sweep-data">)";
  const std::size_t start = page.find(opening);
  if (start == std::string::npos) return nullptr;
  const std::size_t from = start + opening.size();
  return nlohmann::json::parse(
      page.substr(from, page.find("</script>", from) - from));
}

// The environment a node's stand-ins run in.
using node_environment = std::map<std::string, std::optional<std::string>>;

// One-node sweeps node1 ... node<count> of the two serial programs, saved
// in folder, each node's stand-ins run in environment(node); their files,
// in order.
std::vector<std::string> saved_nodes(
    const pi_test::scratch_folder& folder, int count,
    const std::function<node_environment(int)>& environment) {
  std::vector<std::string> files;
  for (int node = 1; node <= count; ++node) {
    const std::string label = "node" + std::to_string(node);
    const std::string file = folder.file(label + ".json");
    const pi_compare::child_result saved = pi_test::run_compare(
        {"--bin-dir", pi_test::locations::fake_bin_dir, "--threads", "1",
         "--programs", "pi_serial_plain,pi_serial", "--runs", "3", "--warmup",
         "0", "--label", label, "--json", file, "--quiet"},
        environment(node));
    EXPECT_EQ(saved.exit_status, std::optional<int>(0)) << saved.err;
    files.push_back(file);
  }
  return files;
}

// Named by their range in the heading; one row per program and team with
// the spread across the sweeps, the slower sweep named in it and in the
// verdict, and the unchanged ones in one line; each sweep's own rows only
// with --wide.
TEST(ManySweeps, ReadByProgramAndTeamWithTheSweepsThatDifferNamed) {
  const pi_test::scratch_folder folder;
  // The same files ran slower on node4: the nodes are compared as they
  // ran, not corrected for one moving.
  std::vector<std::string> report = {"report", "--reference",
                                     "--no-drift-correction"};
  const auto node4_slow = [](int node) {
    return node_environment{
        {"FAKE_FAULT",
         node == 4 ? std::optional<std::string>("slow") : std::nullopt}};
  };
  for (const std::string& file : saved_nodes(folder, 9, node4_slow)) {
    report.push_back(file);
  }
  const pi_compare::child_result merged = pi_test::run_compare(report);
  EXPECT_EQ(merged.exit_status, std::optional<int>(3)) << merged.err;
  const std::string out = pi_test::unwrapped(merged.out);
  EXPECT_NE(out.find("program          threads  sweeps  median of medians  "
                     "fastest–slowest  slower or faster than node1\n"
                     "pi_serial_plain        -       9            14.2 ms  "
                     "14.2 ms–28.4 ms  slower: node4\n"
                     "pi_serial              1       9            14.2 ms  "
                     "14.2 ms–28.4 ms  slower: node4\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(", 9 sweeps from node1 (seed "), std::string::npos) << out;
  EXPECT_NE(out.find(", each one configuration, node1 the reference, "),
            std::string::npos)
      << out;
  // A loaded machine may disturb a run of any sweep, and the line that
  // says so names it; no other line names an unchanged sweep.
  EXPECT_EQ(count_of(without_lines_holding(out, "Disturbed runs"), "node7"), 0U)
      << out;
  EXPECT_NE(out.find("9 sweeps merged, one row per program and team"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("'node4' against the baseline 'node1': 2 slower"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("7 other sweeps against the baseline 'node1': no cell "
                     "slower or faster"),
            std::string::npos)
      << out;
  EXPECT_EQ(count_of(out, "Against baseline"), 0U) << out;

  // The page's table is the same; no sweep has a section of its own.
  report.insert(report.end(), {"--html", folder.file("page.html")});
  ASSERT_EQ(pi_test::run_compare(report).exit_status, std::optional<int>(3));
  const std::string page = pi_test::read_file(folder.file("page.html"));
  EXPECT_NE(page.find("slower: node4"), std::string::npos);
  EXPECT_EQ(page.find("Comparisons"), std::string::npos);

  report.emplace_back("--wide");
  const pi_compare::child_result wide = pi_test::run_compare(report);
  EXPECT_EQ(count_of(wide.out, "\nnode7 "), 2U) << wide.out;

  // Without --reference no sweep is compared: no column of verdicts, and
  // no sweep is the reference.
  std::vector<std::string> plain = {"report"};
  plain.insert(plain.end(), report.begin() + 3, report.begin() + 12);
  const pi_compare::child_result apart = pi_test::run_compare(plain);
  EXPECT_EQ(apart.exit_status, std::optional<int>(0)) << apart.err;
  const std::string listed = pi_test::unwrapped(apart.out);
  EXPECT_NE(listed.find("median of medians  fastest–slowest\n"),
            std::string::npos)
      << listed;
  for (const char* unsaid :
       {"slower or faster than", "the reference", "than '"}) {
    EXPECT_EQ(listed.find(unsaid), std::string::npos) << unsaid << listed;
  }
}

// Past the first four sweeps that differ, the verdict counts the rest; those
// the exit status rests on come first, and the count says how many more it
// rests on. Of twelve nodes, 2 and 3 run in half the time (faster, which
// fails nothing), 5, 7, 9, 10, 11 and 12 in twice it.
TEST(ManySweeps, PastFourSweepsThatDifferTheRestAreCounted) {
  const pi_test::scratch_folder folder;
  std::vector<std::string> report = {"report", "--reference",
                                     "--no-drift-correction"};
  const auto scaled = [](int node) {
    const bool faster = node == 2 || node == 3;
    const bool slower = node >= 9 || (node >= 5 && node % 2 == 1);
    return node_environment{{"FAKE_FAULT", "scaling"},
                            {"FAKE_SWEEP_SCALE", faster   ? "50"
                                                 : slower ? "200"
                                                          : "100"}};
  };
  for (const std::string& file : saved_nodes(folder, 12, scaled)) {
    report.push_back(file);
  }
  const pi_compare::child_result merged = pi_test::run_compare(report);
  EXPECT_EQ(merged.exit_status, std::optional<int>(3)) << merged.err;
  const std::string out = pi_test::unwrapped(merged.out);
  for (const char* node : {"node5", "node7", "node9", "node10"}) {
    EXPECT_EQ(count_of(out, std::string("'") + node +
                                "' against the baseline 'node1': 2 slower"),
              1U)
        << node << out;
  }
  for (const char* node : {"node2", "node3", "node11", "node12"}) {
    EXPECT_EQ(count_of(out, std::string("'") + node + "' against"), 0U)
        << node << out;
  }
  EXPECT_NE(out.find("4 more sweeps against the baseline 'node1' with a cell "
                     "slower or faster, 2 of them with a cell named slower "
                     "sweep-wide\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("3 other sweeps against the baseline 'node1': no cell "
                     "slower or faster"),
            std::string::npos)
      << out;
  // The exit status's reasons likewise: four named, the rest counted.
  EXPECT_EQ(count_of(merged.err, "is slower than the baseline"), 4U)
      << merged.err;
  EXPECT_NE(merged.err.find("pi_compare: 2 more sweeps are slower than the "
                            "baseline " +
                            folder.file("node1.json") + "\n"),
            std::string::npos)
      << merged.err;
}

// Sweeps of one machine whose every cell moved alike are judged beyond that
// drift; those left unchanged by it share a line that says so.
TEST(ManySweeps, TheUnchangedSweepsSayTheDriftTheyWereJudgedBeyond) {
  const pi_test::scratch_folder folder;
  std::vector<std::string> report = {"report", "--reference"};
  for (int sweep = 1; sweep <= 9; ++sweep) {
    const std::string label = "n" + std::to_string(sweep);
    const std::string file = folder.file(label + ".json");
    // Three of them 10 %, 12 % and 20 % slower as a whole.
    const char* scale = sweep == 3   ? "110"
                        : sweep == 5 ? "112"
                        : sweep == 7 ? "120"
                                     : "100";
    const pi_compare::child_result saved = pi_test::run_compare(
        {"--bin-dir", pi_test::locations::fake_bin_dir, "--threads", "1",
         "--programs", "pi_serial_plain,pi_serial", "--runs", "3", "--warmup",
         "0", "--label", label, "--json", file, "--quiet"},
        {{"FAKE_FAULT", "scaling"}, {"FAKE_SWEEP_SCALE", scale}});
    ASSERT_EQ(saved.exit_status, std::optional<int>(0)) << saved.err;
    report.push_back(file);
  }
  const pi_compare::child_result merged = pi_test::run_compare(report);
  EXPECT_EQ(merged.exit_status, std::optional<int>(0)) << merged.err;
  const std::string out = pi_test::unwrapped(merged.out);
  const std::string said =
      "8 other sweeps against the baseline 'n1': no cell slower or faster; 3 "
      "of them corrected for the machine's drift, the largest ";
  const std::size_t at = out.find(said);
  ASSERT_NE(at, std::string::npos) << out;
  // The stand-ins' noise moves the shift a little.
  EXPECT_NEAR(std::stod(out.substr(at + said.size())), 20.0, 1.5) << out;
  EXPECT_EQ(out.compare(out.find('%', at + said.size()), 8, "% slower"), 0)
      << out;
}

// Past as many sweeps as are shown apart, the page is the terminal's:
// the spread's table, a strip per program and team with a dot per sweep's
// median (the slower sweep's marked), and the data without a run, so that
// it grows with the cells, not with their runs; at that many it is still
// every run's.
TEST(ManySweeps, PageOfManySweepsIsTheSpreadAndHoldsNoRun) {
  const pi_test::scratch_folder folder;
  // Two sweeps made, saved again under each node's label: node4's slow.
  constexpr int runs = 16;
  std::vector<std::string> saved;
  for (const bool slow : {false, true}) {
    const std::string file = folder.file(slow ? "slow.json" : "plain.json");
    const pi_compare::child_result made = pi_test::run_compare(
        {"--bin-dir", pi_test::locations::fake_bin_dir, "--threads", "1,2",
         "--programs", "pi_serial_plain,pi_serial", "--runs",
         std::to_string(runs), "--warmup", "0", "--label", "LABEL", "--json",
         file, "--quiet"},
        {{"FAKE_FAULT",
          slow ? std::optional<std::string>("slow") : std::nullopt}});
    ASSERT_EQ(made.exit_status, std::optional<int>(0)) << made.err;
    saved.push_back(pi_test::read_file(file));
  }
  const auto page_of = [&](std::size_t sweeps) {
    std::vector<std::string> report = {"report", "--reference",
                                       "--no-drift-correction"};
    for (std::size_t node = 1; node <= sweeps; ++node) {
      const std::string label = "node" + std::to_string(node);
      report.push_back(folder.file(label + ".json"));
      std::ofstream(report.back())
          << relabelled(saved[node == 4 ? 1 : 0], "LABEL", label);
    }
    const std::string page = folder.file(std::to_string(sweeps) + ".html");
    report.insert(report.end(), {"--html", page});
    const pi_compare::child_result shown = pi_test::run_compare(report);
    EXPECT_EQ(shown.exit_status, std::optional<int>(3)) << shown.err;
    return pi_test::read_file(page);
  };
  constexpr std::size_t cells_per_sweep = 3;

  const std::size_t few = pi_compare::most_sweeps_shown_apart;
  const std::string apart = page_of(few);
  EXPECT_EQ(embedded_data(apart)["runs"].size(), few * cells_per_sweep * runs);
  EXPECT_NE(apart.find("<h2>Every run</h2>"), std::string::npos);

  std::vector<std::size_t> sizes;
  for (const std::size_t sweeps : {few + 1, 4 * few}) {
    SCOPED_TRACE(sweeps);
    const std::string page = page_of(sweeps);
    sizes.push_back(page.size());
    const nlohmann::json data = embedded_data(page);
    EXPECT_FALSE(data.contains("runs"));
    EXPECT_FALSE(data.contains("baselines"));
    EXPECT_EQ(page.find("\"stdout\""), std::string::npos);
    EXPECT_EQ(data["summary"].size(), sweeps * cells_per_sweep);
    ASSERT_EQ(data["spread"].size(), cells_per_sweep);
    std::size_t marked = 0;
    for (const nlohmann::json& row : data["spread"]) {
      EXPECT_EQ(row["sweeps"], sweeps) << row;
      EXPECT_EQ(row["slower"], nlohmann::json::array({"node4"})) << row;
      marked += row["slower"].size();
    }
    EXPECT_NE(page.find(R"(<table class="sortable" id="compact"><thead><tr>)"
                        "<th>program</th><th>threads</th><th>sweeps</th>"
                        "<th>median of medians</th>"),
              std::string::npos);
    EXPECT_EQ(count_of(page, "slower: node4</td>"), cells_per_sweep);
    EXPECT_EQ(count_of(page, R"(<div class="strip" )"), cells_per_sweep);
    EXPECT_EQ(count_of(page, "<circle "), sweeps * cells_per_sweep);
    EXPECT_EQ(count_of(page, R"(<circle class="slower")"), marked);
    EXPECT_EQ(count_of(page, "<title>node4</title>"), cells_per_sweep);
    EXPECT_EQ(page.find("Every column"), std::string::npos);
    EXPECT_NE(page.find("every run, and each sweep's comparison with the "
                        "reference, are in the saved sweeps merged here"),
              std::string::npos);
  }
  // A few kilobytes a cell at most, where each cell's runs alone would
  // take tens.
  constexpr std::size_t most_per_cell = 2048;
  const std::size_t more_cells = 3 * few * cells_per_sweep;
  EXPECT_LE(sizes[1] - sizes[0], more_cells * most_per_cell)
      << sizes[0] << " then " << sizes[1];
  EXPECT_LE(sizes[1], 65536 + 4 * few * cells_per_sweep * most_per_cell);
}

}  // namespace
