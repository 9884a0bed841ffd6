// Many saved sweeps merged, as a Slurm array over a cluster leaves them:
// `pi_compare report --reference` over nine one-node sweeps, one of them
// slower. The stand-ins' constant times make every verdict certain.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "support/count_of.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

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
  for (int node = 1; node <= 9; ++node) {
    const std::string label = "node" + std::to_string(node);
    const std::string file = folder.file(label + ".json");
    const pi_compare::child_result saved = pi_test::run_compare(
        {"--bin-dir", FAKE_BIN_DIR, "--threads", "1", "--programs",
         "pi_serial_plain,pi_serial", "--runs", "3", "--warmup", "0", "--label",
         label, "--json", file, "--quiet"},
        {{"FAKE_FAULT",
          node == 4 ? std::optional<std::string>("slow") : std::nullopt}});
    ASSERT_EQ(saved.exit_status, std::optional<int>(0)) << saved.err;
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
}

}  // namespace
