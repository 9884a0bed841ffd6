// A sweep against a saved one (--baseline): verdicts, exit status and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/saved_sweeps.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::read_file;
using pi_test::run_compare;
using pi_test::saved_fixtures;
using pi_test::short_sweep;

// The saved sweep with every kernel time 20 % lower, in the stdout and in
// the stored report alike: the stand-ins print 0.0142 s in a field 12 wide.
std::string faster_by_a_fifth(const std::string& text) {
  // Parsing and dumping again keeps the copy valid JSON, with only the seconds changed; everything
  // else in the saved sweep, its label included, stays as it was.
  auto document = nlohmann::json::parse(text);
  // Both strings are 11 characters long: the leading space gives way to the extra digit of 0.0142
  // * 0.8 = 0.01136, so the printed field keeps its width and the text around it does not move.
  const std::string from = " 0.0142 sec";
  const std::string to = "0.01136 sec";
  for (auto& run : document["runs"]) {
    std::string out = run["stdout"];
    // The search resumes after the text just written, so each occurrence is replaced once and the
    // loop ends at the first npos.
    for (std::size_t at = out.find(from); at != std::string::npos;
         at = out.find(from, at + to.size())) {
      out.replace(at, from.size(), to);
    }
    run["stdout"] = out;
    for (const char* field : {"wtime_seconds", "timeofday_seconds"}) {
      auto& report = run["report"];
      // The object test has to come first, since indexing a string or an array by a field name
      // throws. A run without a report, or with a field that is not a number, gets no time made up
      // for it.
      if (report.is_object() && report[field].is_number()) {
        report[field] = 0.01136;
      }
    }
  }
  return document.dump();
}

// One sweep is saved as the baseline and a doctored copy of it is written beside it. Each case
// then sweeps again against one of the two and follows the same verdict through the exit status,
// the printed table, the JSON, the CSV and the quiet output.
TEST(CompareBaseline, VerdictsAndExitStatusFollowTheSavedSweep) {
  const pi_test::scratch_folder scratch;
  // File names are appended to this string as they are, so it has to end in a separator for the
  // files to land inside the scratch folder.
  const std::string dir = scratch.file("");
  const std::string saved = dir + "old.json";
  // An assertion rather than an expectation, because every case below reads the file this sweep
  // saves.
  ASSERT_EQ(
      run_compare(short_sweep({"--label", "old", "--json", saved})).exit_status,
      std::optional<int>(0));
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before a sweep opens it.
  std::ofstream(dir + "faster.json") << faster_by_a_fifth(read_file(saved));

  // Times 20 % lower in the baseline make the new ones 0.0142 / 0.01136 = 1.25 times as long,
  // hence the 25.0 % in the expected texts. That ratio is "slower" with status 3 when judged
  // against 1, but "no change" with status 0 once the shift is taken as drift or the threshold is
  // 30 %.
  struct case_t {
    const char* name;
    std::string baseline;
    std::vector<std::string> more;
    int exit_status;
    const char* verdict;  // of every cell
    const char* said;     // on the standard output
    const char* ratio;    // what the table's ratio is said to be
  };
  // The same files ran every cell a quarter slower: only the machine can
  // have moved them, unless the correction is turned off.
  const std::vector<case_t> cases{
      {"its own baseline",
       saved,
       {},
       0,
       "no change",
       "against the baseline",
       ": new/old median and its verdict"},
      {"a baseline 20 % faster, not corrected for",
       dir + "faster.json",
       {"--no-drift-correction"},
       3,
       "slower",
       "judged against 1, not beyond that shift: --no-drift-correction",
       ": new/old median and its verdict"},
      {"a baseline 20 % faster: the machine moved",
       dir + "faster.json",
       {},
       0,
       "no change",
       "the machine ran 25.0% slower (25.0–25.0%) than when the baseline was "
       "made: the median change of 7 cells of the same files",
       ": new/old median beyond the drift of 25.0% slower and its verdict"},
      {"under a threshold of 30 %",
       dir + "faster.json",
       {"--threshold", "30"},
       0,
       "no change",
       "Against baseline",
       ": new/old median and its verdict"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes the same new.json and new.csv over the last one's, so the checks below must
    // read them before the next case runs.
    std::vector<std::string> more{"--label",  "new",          "--baseline",
                                  c.baseline, "--json",       dir + "new.json",
                                  "--csv",    dir + "new.csv"};
    more.insert(more.end(), c.more.begin(), c.more.end());
    const auto run = run_compare(short_sweep(more));
    EXPECT_EQ(run.exit_status, std::optional<int>(c.exit_status)) << run.err;
    EXPECT_NE(run.out.find("Against baseline 'old'"), std::string::npos)
        << run.out;
    // Looked for in the unwrapped output, because a sentence this long may be broken over several
    // lines of the printed text.
    EXPECT_NE(pi_test::unwrapped(run.out).find(c.said), std::string::npos)
        << run.out;
    // The table's column is headed as the ratio it holds.
    EXPECT_NE(pi_test::unwrapped(run.out).find(c.ratio), std::string::npos)
        << run.out;
    // Derived from the expected heading, so that the heading and the column must agree: the drift
    // case alone has "beyond" in its ratio text. The spaces around the phrase below keep prose
    // from matching as a column.
    const bool beyond_drift =
        std::string(c.ratio).find("beyond") != std::string::npos;
    EXPECT_EQ(run.out.find("  beyond drift  ") != std::string::npos,
              beyond_drift)
        << run.out;
    EXPECT_NE(run.out.find("differs: label: old -> new"), std::string::npos)
        << run.out;
    const auto document = nlohmann::json::parse(read_file(dir + "new.json"));
    EXPECT_EQ(document["label"], "new");
    const auto& baseline = document["baseline"];
    EXPECT_EQ(baseline["file"], c.baseline);
    EXPECT_EQ(baseline["label"], "old");
    // Three programs at two teams, and the serial kernel's one cell.
    ASSERT_EQ(baseline["cells"].size(), 7U);
    // Both sweeps ran the same programs at the same teams, so neither side may have a cell left
    // over.
    EXPECT_TRUE(baseline["new_only"].empty());
    EXPECT_TRUE(baseline["baseline_only"].empty());
    for (const auto& cell : baseline["cells"]) {
      EXPECT_EQ(cell["verdict"], c.verdict) << cell.dump();
    }
    // Every run row of the CSV carries its cell's comparison.
    std::istringstream csv(read_file(dir + "new.csv"));
    std::string line;
    // Reading the header here leaves the loop below with run rows alone.
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_NE(line.find(",ratio_to_baseline,ratio_ci95_low,ratio_ci95_high,"
                        "verdict"),
              std::string::npos)
        << line;
    while (std::getline(csv, line)) {
      // The verdict is the last column, so the text after the last comma is the whole of it.
      EXPECT_EQ(line.substr(line.rfind(',') + 1), c.verdict) << line;
    }
    // Quiet, a sweep and a report of the two alike say the comparison's
    // outcome and then the checks, and nothing else.
    std::vector<std::string> quiet{"--label", "new", "--baseline", c.baseline,
                                   "--quiet"};
    quiet.insert(quiet.end(), c.more.begin(), c.more.end());
    // The report runs no sweep of its own: it compares the baseline with the new.json this case
    // has just saved, and must come to the same exit status and outcome as the sweep.
    std::vector<std::string> report{"report", c.baseline, dir + "new.json",
                                    "--reference", "--quiet"};
    report.insert(report.end(), c.more.begin(), c.more.end());
    for (const auto& args : {short_sweep(quiet), report}) {
      const auto said = run_compare(args);
      EXPECT_EQ(said.exit_status, std::optional<int>(c.exit_status))
          << said.err;
      const std::string outcome =
          std::string("'new' against the baseline 'old': 7 ") + c.verdict;
      // The lines as said, each with its wrapped continuations.
      std::vector<std::string> lines;
      std::istringstream out(said.out);
      for (std::string piece; std::getline(out, piece);) {
        // A piece indented by two spaces continues the line before it. The check for an empty list
        // keeps back() from being called when the output itself starts indented.
        if (piece.rfind("  ", 0) == 0 && !lines.empty()) {
          lines.back() += piece;
        } else {
          lines.push_back(piece);
        }
      }
      // Stops the test here on any other count, since both entries are indexed next.
      ASSERT_EQ(lines.size(), 2U) << said.out;
      EXPECT_EQ(lines[0].rfind(outcome, 0), 0U) << said.out;
      EXPECT_NE(lines[1].find("checks held over"), std::string::npos)
          << said.out;
    }
  }
}

TEST(CompareBaseline, CellsOnlyOneSideHasAreListed) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  ASSERT_EQ(run_compare(short_sweep({"--programs", "pi_serial,pi_serial_plain",
                                     "--json", dir + "old.json"}))
                .exit_status,
            std::optional<int>(0));
  const auto run = run_compare(
      short_sweep({"--programs", "pi_serial,pi_partial_sums", "--baseline",
                   dir + "old.json", "--json", dir + "new.json"}));
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  // One line a side, however many cells it has.
  EXPECT_NE(run.out.find("only in this sweep: 2 cells (pi_partial_sums; "
                         "threads 1, 2)"),
            std::string::npos)
      << run.out;
  // The serial kernel has no team: one cell, named without one.
  EXPECT_NE(run.out.find("only in the baseline: 1 cell (pi_serial_plain)\n"),
            std::string::npos)
      << run.out;
  const auto baseline =
      nlohmann::json::parse(read_file(dir + "new.json"))["baseline"];
  // pi_serial at threads 1 and 2 makes the two shared cells, pi_partial_sums at the same two makes
  // the new ones, and pi_serial_plain is the single cell left in the baseline.
  EXPECT_EQ(baseline["cells"].size(), 2U);
  EXPECT_EQ(baseline["new_only"].size(), 2U);
  EXPECT_EQ(baseline["baseline_only"].size(), 1U);
}

// Nothing in common, against a baseline or in a report's comparison, is
// said in those words everywhere, with no table, tally or family of 0.
TEST(CompareBaseline, NoCellInCommonIsSaidSo) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  ASSERT_EQ(run_compare(short_sweep({"--programs", "pi_serial", "--label",
                                     "old", "--json", dir + "old.json"}))
                .exit_status,
            std::optional<int>(0));
  ASSERT_EQ(run_compare(short_sweep({"--programs", "pi_partial_sums", "--label",
                                     "new", "--json", dir + "new.json"}))
                .exit_status,
            std::optional<int>(0));
  // The same disjoint pair reaches the comparison by two routes, a sweep given a baseline and a
  // report of two saved files. Both write out.md and out.html, so each pass reads the pages before
  // the next replaces them.
  const std::vector<std::vector<std::string>> commands = {
      short_sweep({"--programs", "pi_partial_sums", "--label", "new",
                   "--baseline", dir + "old.json", "--markdown", dir + "out.md",
                   "--html", dir + "out.html"}),
      {"report", dir + "old.json", dir + "new.json", "--reference",
       "--markdown", dir + "out.md", "--html", dir + "out.html"}};
  for (const auto& command : commands) {
    const auto run = run_compare(command);
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    const std::string page = read_file(dir + "out.html");
    for (const std::string& text : {run.out, read_file(dir + "out.md"), page}) {
      EXPECT_NE(text.find("no cell in common"), std::string::npos) << text;
      EXPECT_EQ(text.find("all 0 cells"), std::string::npos) << text;
      // Equal positions mean that the first "new/old" begins "new/old median", or that neither
      // occurs and both searches give npos. A heading with the bare ratio first would make them
      // differ.
      EXPECT_EQ(text.find("new/old"), text.find("new/old median")) << text;
    }
    EXPECT_NE(run.out.find("'new' against the baseline 'old': no cell in "
                           "common\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(page.find(R"(id="baseline")"), std::string::npos);
  }
}

TEST(CompareBaseline, DamagedBaselineExitsTwoBeforeAnythingRuns) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  for (const char* name :
       {"truncated.json", "future_version.json", "wrong_type.json"}) {
    SCOPED_TRACE(name);
    const std::string path = saved_fixtures + "/" + name;
    const std::string json = dir + "new.json";
    const auto run =
        run_compare(short_sweep({"--baseline", path, "--json", json}),
                    {{"FAKE_FAULT", "hang"}});
    EXPECT_EQ(run.exit_status, std::optional<int>(2));
    // Found at position 0, so the message opens with the program and the damaged file's path; the
    // single newline counted next holds it to one line.
    EXPECT_EQ(run.err.rfind("pi_compare: " + path + ": ", 0), 0U) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // A refused baseline must not leave a results file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(json));
  }
}

TEST(CompareBaseline, ThresholdMustBeAPercentage) {
  // The values lie at and below the lower end, above 100, and outside plain numbers. "nan" needs
  // its own case because every ordering comparison with it is false, so a test for being too small
  // or too large lets it pass; "5%" is a number with text after it.
  for (const char* value : {"0", "-5", "101", "nan", "inf", "5%"}) {
    SCOPED_TRACE(value);
    // No baseline is passed here, so the threshold has to be refused on its own account.
    const auto run = run_compare(short_sweep({"--threshold", value}),
                                 {{"FAKE_FAULT", "hang"}});
    EXPECT_EQ(run.exit_status, std::optional<int>(2));
    EXPECT_NE(run.err.find("pi_compare: --threshold"), std::string::npos)
        << run.err;
  }
}

}  // namespace
