// The pieces behind this round's hostile-input fixes, as units: label
// words, the plan's size, a report's cells, stale temporaries, the escaper
// and the terminal's width.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "analysing/sweep_analysis.hpp"
#include "base/output_files.hpp"
#include "base/printable_text.hpp"
#include "model/configuration.hpp"
#include "options/configurations.hpp"
#include "options/options.hpp"
#include "support/read_file.hpp"
#include "support/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Each value is checked in two places with different separators. A setting's value sits among
// words split by spaces, so a space or an empty value forces quotes there. A sweep name is joined
// to a label by a slash, so a slash forces them instead.
TEST(LabelWords, WhatWouldRunTogetherIsQuoted) {
  struct word_case {
    std::string value;
    std::string as_value;
    std::string as_sweep_name;
  };
  // Quotes, backslashes and newlines force quoting in both places. The newline stays a real one
  // inside the quotes, while bytes that are not valid UTF-8 turn into visible escapes; the valid
  // two-byte letter in the last row passes unquoted.
  const word_case cases[] = {
      {"passive", "passive", "passive"},
      {"{0}:4", "{0}:4", "{0}:4"},
      {"a=b", "a=b", "a=b"},
      {"x B=y", "'x B=y'", "x B=y"},
      {"", "''", ""},
      {"it's", "'it\\'s'", "'it\\'s'"},
      {"back\\slash", "'back\\\\slash'", "'back\\\\slash'"},
      {"a\nb", "'a\nb'", "'a\nb'"},
      {"x/y", "x/y", "'x/y'"},
      {"\xff\xfe", "'\\xFF\\xFE'", "'\\xFF\\xFE'"},
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const word_case& c : cases) {
    EXPECT_EQ(pi_compare::label_value(c.value), c.as_value) << c.value;
    // An empty label adds no slash, so the sweep name stands alone.
    EXPECT_EQ(pi_compare::merged_label(c.value, ""), c.as_sweep_name)
        << c.value;
    EXPECT_EQ(pi_compare::merged_label(c.value, "A=x"),
              c.as_sweep_name + "/A=x")
        << c.value;
  }
}

// The values of the example would give two configurations one
// label unquoted; quoted, every label is its own.
TEST(LabelWords, CrossedConfigurationsNeverShareALabel) {
  // Without quotes, A holding "x B=y" with B=z and A=x with B holding "y B=z" would both read A=x
  // B=y B=z. The three C values do the same for an empty value, two literal quotes and a single
  // space.
  const auto axes = std::get<std::vector<pi_compare::varied_setting>>(
      pi_compare::parse_varied_settings(
          {"A=x B=y", "A=x", "B=z", "B=y B=z", "C=", "C=''", "C= "}, {}));
  const std::vector<pi_compare::configuration> made =
      pi_compare::cross_configurations({{"gcc", "a"}, {"clang", "b"}}, axes);
  std::set<std::string> labels;
  for (const auto& config : made) labels.insert(config.label);
  EXPECT_EQ(made.size(), 2U * 2 * 2 * 3);
  EXPECT_EQ(labels.size(), made.size());
  // The last setting varies fastest, so the first two labels differ only in C: the empty value,
  // then the two quote characters, escaped so that they cannot pass for it.
  EXPECT_EQ(made.front().label, "gcc A='x B=y' B=z C=''");
  EXPECT_EQ(made.at(1).label, "gcc A='x B=y' B=z C='\\'\\''");
}

TEST(PlanSize, CountedWithoutBuildingAndNeverWrapping) {
  pi_compare::compare_options options;
  options.programs = {"pi_serial", "pi_partial_sums"};
  options.threads = {1, 2, 4};
  options.builds = {{"a", "x"}, {"b", "y"}};
  options.varied = {{"K", {"1", "2", "3"}}};
  options.runs = 5;
  options.warmup = 1;
  pi_compare::plan_size size = pi_compare::size_of_plan(options);
  // 2 builds x 3 values of K make 6 configurations; with 2 programs and 3 teams that is 36 cells,
  // each holding 5 counted runs and 1 warmup.
  EXPECT_EQ(size.configurations, 6U);
  EXPECT_EQ(size.cells, 36U);
  EXPECT_EQ(size.runs, 36U * 6);
  EXPECT_EQ(pi_compare::plan_size_problem(options), "");

  options.precision = 0.02;
  options.max_runs = 50;
  // With a precision set, a cell may go on to max_runs, so the count takes that bound: 50 + 1
  // warmup = 51 in place of 6.
  EXPECT_EQ(pi_compare::size_of_plan(options).runs, 36U * 51);

  // 2^70 configurations: the count stops at the largest number it holds.
  options.varied.assign(70, {"K", {"1", "2"}});
  // A product of this many twos would wrap to 0 in 64 bits and pass as a tiny plan, so the count
  // has to saturate.
  size = pi_compare::size_of_plan(options);
  EXPECT_EQ(size.runs, std::numeric_limits<std::uint64_t>::max());
  // rfind from position 0 compares only the start of the message; the rest is left open.
  EXPECT_EQ(pi_compare::plan_size_problem(options).rfind(
                "the plan holds more than 18446744073709551615 runs (more "
                "than 18446744073709551615 configurations x 2 programs",
                0),
            0U)
      << pi_compare::plan_size_problem(options);
}

TEST(ReportSize, CellsAreTheOnesTheRunsFill) {
  pi_compare::saved_sweep sweep;
  for (int k = 0; k < 60000; ++k) {
    pi_compare::run_record run;
    run.plan.program = "pi_serial";
    run.plan.team = k + 1;
    sweep.outcome.runs.push_back(run);
    sweep.outcome.runs.push_back(run);  // two runs, one cell
  }
  // These are 120000 runs but 60000 cells, so counting runs would wrongly exceed the limit of
  // 100000.
  EXPECT_EQ(pi_compare::report_size_problem({sweep}, {"a.json"}), "");
  // The same sweep given twice counts twice, as cells are not merged across sweeps. The control
  // byte in the second file name must come out escaped.
  EXPECT_EQ(
      pi_compare::report_size_problem({sweep, sweep}, {"a.json", "b\x1b.json"}),
      "report a.json, b\\x1B.json: the runs fill 120000 cells, more "
      "than one report shows (100000 at most); show fewer sweeps at a "
      "time");
}

// A temporary that a pi_compare killed while writing left behind is
// removed by the next write to its path; a live writer's is not.
TEST(StagedFiles, StaleTemporariesOfDeadWritersGoWithTheNextWrite) {
  const pi_test::scratch_folder folder;
  const std::string dir = folder.file("");
  const std::string target = dir + "sweep.json";
  // The parent process outlives this test, so its id marks a writer that is still running.
  const std::string live =
      dir + ".sweep.json." + std::to_string(getppid()) + ".abcdef";
  std::ofstream(live) << "a live writer's";
  std::ofstream(dir + ".other.json.1.abcdef") << "another file's";

  // A writer killed in the middle of its write leaves its temporary.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // SIGKILL cannot be caught, so no destructor runs in the child and the temporary stays on
    // disk. The child also never returns into the test runner.
    pi_compare::staged_file file(target, pi_compare::staging::named);
    file.write("{\"partial");
    raise(SIGKILL);
  }
  int status = 0;
  // Reaping has to come before the next write: until then the dead child still holds its process
  // id and could look alive.
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The closing dot keeps writer 12 from matching a temporary of writer 123.
  const std::string stale = dir + ".sweep.json." + std::to_string(writer) + ".";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().string();
    if (name.rfind(stale, 0) == 0) left.push_back(name);
  }
  // Shows that there was a temporary to remove; without it the check after the write could pass on
  // nothing.
  ASSERT_EQ(left.size(), 1U);

  EXPECT_EQ(pi_compare::write_whole_file(target, "{}\n"), "");
  EXPECT_FALSE(fs::exists(left.front()));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(dir + ".other.json.1.abcdef"));
  EXPECT_EQ(pi_test::read_file(target), "{}\n");
}

// Made at run time: a literal holding them would itself be misleading.
std::string encoded(unsigned code) {
  // Builds the three-byte UTF-8 form, which suits codes from 0x800 to 0xFFFF only: 0x202A becomes
  // E2 80 AA.
  return {static_cast<char>(0xE0U | (code >> 12U)),
          static_cast<char>(0x80U | ((code >> 6U) & 0x3FU)),
          static_cast<char>(0x80U | (code & 0x3FU))};
}

TEST(ShownText, BidirectionalControlsAreEscaped) {
  struct text_case {
    std::string raw;
    std::string shown;
  };
  // The escaped ranges are 0x202A to 0x202E and 0x2066 to 0x2069; the last row holds the code just
  // outside each end.
  const text_case cases[] = {
      {"a" + encoded(0x202A) + "b", "a\\u202Ab"},
      {encoded(0x202E) + "cba", "\\u202Ecba"},
      {encoded(0x2066) + "x" + encoded(0x2069), "\\u2066x\\u2069"},
      // Beside them, characters that are no such control stay.
      {encoded(0x2029) + encoded(0x202F) + encoded(0x2065) + encoded(0x206A),
       encoded(0x2029) + encoded(0x202F) + encoded(0x2065) + encoded(0x206A)},
  };
  for (const text_case& c : cases) {
    EXPECT_EQ(pi_compare::printable(c.raw), c.shown);
  }
}

TEST(TerminalWidth, LinesAreCutToTheColumnsNeverInsideACharacter) {
  EXPECT_EQ(pi_compare::cut_to_columns("abcdef", 4), "abcd");
  EXPECT_EQ(pi_compare::cut_to_columns("abc", 19), "abc");
  // The accented letter is two bytes and uses up two of the limit: after "ab" a limit of 3 leaves
  // one, so the letter is dropped whole, while 4 just fits it.
  EXPECT_EQ(pi_compare::cut_to_columns("ab\xc3\xa9z", 3), "ab");
  EXPECT_EQ(pi_compare::cut_to_columns("ab\xc3\xa9z", 4), "ab\xc3\xa9");
  EXPECT_EQ(pi_compare::cut_to_columns("\xe4\xb8\xad\xe6\x96\x87", 3),
            "\xe4\xb8\xad");
  EXPECT_EQ(pi_compare::cut_to_columns("x", 0), "");
}

}  // namespace
