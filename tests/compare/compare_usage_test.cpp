// Command lines pi_compare refuses: exit 2 and one line naming the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"
#include "support/stand_in_folder.hpp"

namespace {

using pi_test::expect_no_temporary_left;
using pi_test::replaced;
using pi_test::run_compare;
using pi_test::stand_in_dir;
namespace fs = std::filesystem;

// Each row pairs a command line with the part of the message that tells its fault apart. The text
// is searched for anywhere in standard error, so a row need not repeat the wording around it.
TEST(CompareUsage, BadInputExitsTwoWithOneClearLine) {
  struct usage_case {
    std::vector<std::string> args;
    const char* message;
  };
  // Option and value in one argument, where other rows pass --bin-dir and its folder as two. The
  // export rows need a folder that holds programs, or a missing program could be the fault
  // reported instead of the export path.
  const std::string fake =
      std::string("--bin-dir=") + pi_test::locations::fake_bin_dir;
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
    // Comparing with an optional makes a run without an exit status fail here instead of being
    // read as a number.
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A refused command line leaves standard output empty, so whatever reads the results from a
    // pipe gets nothing.
    EXPECT_EQ(run.out, "") << c.message;
  }
}

TEST(CompareUsage, PlotWithoutGnuplotNamesThePackage) {
  const auto run = run_compare(
      {"--bin-dir", pi_test::locations::fake_bin_dir, "--plot", "sweep.svg"},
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
  // The version, and the commit the build was made from where it was made
  // from a checkout.
  EXPECT_TRUE(std::regex_match(
      version.out,
      std::regex(R"(pi_compare \d+\.\d+\.\d+( \([0-9a-f]{7}(\+dirty)?\))?\n)")))
      << version.out;

  // Every saved sweep records the same, so that two builds of one version
  // are told apart.
  const pi_test::scratch_folder folder;
  // One team size and one run keep the sweep short; it is needed just for the JSON it saves.
  const auto sweep = run_compare({"--bin-dir", pi_test::locations::fake_bin_dir,
                                  "--threads", "1", "--runs", "1", "--quiet",
                                  "--json", folder.file("sweep.json")});
  // Stops the test here on failure, since the file read next exists only after a sweep that
  // succeeded.
  ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
  const std::string text = pi_test::read_file(folder.file("sweep.json"));
  // Cuts the version out of the printed line: "pi_compare " is 11 characters and the newline one
  // more, hence 12. From "pi_compare 1.2.3\n", 17 characters long, 5 are taken from position 11:
  // "1.2.3". A commit in brackets stays part of it.
  const std::string recorded = R"("tool_version": ")" +
                               version.out.substr(11, version.out.size() - 12) +
                               '"';
  EXPECT_NE(text.find(recorded), std::string::npos) << recorded;
}

// Every export path is checked, and named with its option, before a single
// program runs.
TEST(CompareUsage, ExportPathsAreCheckedBeforeAnyRun) {
  // "{dir}" in arguments and messages stands for the scratch folder, whose path is known only at
  // run time.
  struct path_case {
    std::vector<std::string> args;
    const char* message;
  };
  const pi_test::scratch_folder folder;
  // Names are appended to dir without a separator, so it has to end in a slash.
  const std::string dir = stand_in_dir(folder, {});
  fs::create_directories(dir + "taken.json");
  // The plot's script is written beside it as plot.svg.gp, so a folder of that name blocks --plot
  // although plot.svg itself is free.
  fs::create_directories(dir + "plot.svg.gp");
  // The unnamed stream closes at the end of this statement, so the file is complete before
  // pi_compare looks at it.
  std::ofstream(dir + "plain") << "a file, not a folder\n";
  // The /proc row stops after the colon because the reason comes from the system. The rows with
  // two options cover paths that differ in spelling but meet in one file, standard output named
  // twice, and a clash with the script a plot adds.
  const path_case cases[] = {
      {{"--json", "{dir}taken.json"},
       "--json: cannot write {dir}taken.json: it is a directory"},
      {{"--plot", "{dir}plot.svg"},
       "--plot: cannot write {dir}plot.svg.gp (the plot's gnuplot script): it "
       "is a directory"},
      {{"--csv", "/proc/sweep.csv"}, "--csv: cannot write /proc/sweep.csv: "},
      {{"--json", "{dir}plain/x.json"},
       "--json: cannot write {dir}plain/x.json: {dir}plain is not a "
       "directory"},
      {{"--json", "{dir}same", "--csv", "{dir}./same"},
       "--json {dir}same and --csv {dir}./same name the same file"},
      {{"--json", "-", "--markdown", "-"},
       "--json and --markdown both write to standard output"},
      {{"--plot", "{dir}p.svg", "--json", "{dir}p.svg.gp"},
       "--json {dir}p.svg.gp and --plot {dir}p.svg.gp (the plot's gnuplot "
       "script) name the same file"},
  };
  for (const path_case& c : cases) {
    std::vector<std::string> args{"--bin-dir", dir};
    for (const std::string& arg : c.args) args.push_back(replaced(arg, dir));
    const auto run = run_compare(args);
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.message;
    EXPECT_NE(run.err.find(replaced(c.message, dir)), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
  // Checked once after the loop: a program started by any of the rows would have left this file
  // behind.
  EXPECT_FALSE(fs::exists(dir + "pids")) << "a program ran";
  expect_no_temporary_left(dir);
}

}  // namespace
