// The panels of the plot gnuplot draws (--plot), where gnuplot is installed,
// and how its series are told apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/saved_sweeps.hpp"
#include "support/scratch_folder.hpp"
#include "writing/plot.hpp"

#ifdef PI_HAVE_GNUPLOT
namespace {

using pi_test::read_file;
using pi_test::run_compare;

// A panel with nothing to show is left out, and a sweep with no figure at
// all still draws, saying so.
TEST(ComparePlot, PanelsWithoutDataAreLeftOut) {
  struct panel_case {
    const char* programs;
    std::vector<const char*> drawn;
    std::vector<const char*> left_out;
  };
  const panel_case cases[] = {
      {"pi_serial,pi_partial_sums",
       {"No cell has a figure to draw"},
       {"Speedup over", "Cost of one critical entry"}},
      {"pi_serial_plain,pi_partial_sums",
       {"Speedup over"},
       {"Cost of one critical entry", "No cell has"}},
  };
  for (const panel_case& c : cases) {
    const pi_test::scratch_folder scratch;
    const std::string svg = scratch.file("partial_plot.svg");
    const auto run =
        run_compare({"--bin-dir", pi_test::locations::fake_bin_dir,
                     "--programs", c.programs, "--threads", "1,2", "--runs",
                     "1", "--warmup", "0", "--quiet", "--plot", svg});
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
    const std::string drawn = read_file(svg);
    for (const char* title : c.drawn) {
      EXPECT_NE(drawn.find(title), std::string::npos) << c.programs << title;
    }
    for (const char* title : c.left_out) {
      EXPECT_EQ(drawn.find(title), std::string::npos) << c.programs << title;
    }
  }
}

// Two sweeps or configurations in one plot differ by colour as well as by
// dashes: each program's series has a colour and a dash of its own in each.
TEST(ComparePlot, ConfigurationsDifferInColourAndDashes) {
  const pi_test::scratch_folder scratch;
  const std::string svg = scratch.file("two.svg");
  const auto run =
      run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
                   "1,2", "--runs", "1", "--warmup", "0", "--quiet", "--vary",
                   "OMP_WAIT_POLICY=active", "--vary",
                   "OMP_WAIT_POLICY=passive", "--plot", svg});
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const std::string script = read_file(svg + ".gp");
  static const std::regex series(
      // The serial kernel's level has no points.
      R"re(linecolor rgb '(#[0-9a-f]{6})' dashtype ([0-9]+)(?: pointtype [0-9]+ pointsize 1.2)? title "([a-z_]+), ([^"]+)")re");
  // Each program's styles, as colour + dash, by configuration.
  std::map<std::string, std::map<std::string, std::set<std::string>>> styles;
  for (std::sregex_iterator it(script.begin(), script.end(), series);
       it != std::sregex_iterator(); ++it) {
    styles[(*it)[3]][(*it)[4]].insert((*it)[1].str() + " " + (*it)[2].str());
  }
  ASSERT_EQ(styles.size(), 4U) << script;
  for (const auto& [program, by_config] : styles) {
    ASSERT_EQ(by_config.size(), 2U) << program;
    const std::set<std::string>& first = by_config.begin()->second;
    const std::set<std::string>& second = by_config.rbegin()->second;
    ASSERT_EQ(first.size(), 1U) << program << ": one style in every panel";
    ASSERT_EQ(second.size(), 1U) << program;
    const std::string a = *first.begin();
    const std::string b = *second.begin();
    EXPECT_NE(a.substr(0, 7), b.substr(0, 7)) << program << " colour";
    EXPECT_NE(a.substr(8), b.substr(8)) << program << " dashes";
  }
}

// The serial kernel has no team: its one cell is a level from one end of
// the team axis to the other, not a point at a team the sweep did not ask.
TEST(ComparePlot, TheSerialKernelIsALevelAcrossTheTeams) {
  const pi_test::scratch_folder scratch;
  const std::string svg = scratch.file("level.svg");
  const auto run =
      run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--programs",
                   "pi_serial_plain,pi_partial_sums", "--threads", "2,4",
                   "--runs", "2", "--warmup", "0", "--quiet", "--plot", svg});
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const std::string script = read_file(svg + ".gp");
  // The stand-ins' steady times make its speedup over itself exactly 1.
  EXPECT_NE(script.find("$speedup0 << EOD\n0.75 1 1 1\n5.2 1 1 1\nEOD\n"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("set xtics (2, 4)\n"), std::string::npos) << script;
  EXPECT_NE(script.find("$speedup0 using 1:2 with lines"), std::string::npos)
      << script;
  EXPECT_EQ(script.find("$speedup0 using 1:2:3:4 with yerrorlines"),
            std::string::npos)
      << script;
}

// gnuplot reads every label back exactly as it was: quotes in a row,
// backslashes, backquotes and macro marks among letters and UTF-8, and
// none of them runs anything.
TEST(ComparePlot, GnuplotReadsEveryLabelBackExactly) {
  const pi_test::scratch_folder scratch;
  const std::string ran = scratch.file("ran");
  const std::string alphabet = R"(''''""\\``@@$${}%#!;:|&<> ~^_aZ9=)";
  const std::vector<std::string> wide{"\u00e9", "\u2028", "\u00ff", "\t"};
  std::mt19937 random(29);
  std::vector<std::string> labels{"it's'", "''''",    "run a'",
                                  "@x",    "a\\",     "`touch " + ran + "`",
                                  "\"\"",  "\\047'\\"};
  while (labels.size() < 3000) {
    std::string label;
    const std::size_t length = random() % 12;
    for (std::size_t k = 0; k < length; ++k) {
      label += random() % 8 == 0
                   ? wide[random() % wide.size()]
                   : std::string(1, alphabet[random() % alphabet.size()]);
    }
    labels.push_back(label);
  }
  std::string script = "set print " +
                       pi_compare::gnuplot_quoted(scratch.file("read.txt")) +
                       "\n";
  std::string expected;
  for (const std::string& label : labels) {
    script += "print " + pi_compare::gnuplot_quoted(label) + "\n";
    expected += label + "\n";
  }
  std::ofstream(scratch.file("labels.gp")) << script;
  pi_compare::child_options options;
  options.args = {scratch.file("labels.gp")};
  options.timeout_seconds = 60.0;
  const auto run = pi_compare::run_child(PI_GNUPLOT_PATH, options);
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  EXPECT_EQ(read_file(scratch.file("read.txt")), expected);
  EXPECT_FALSE(std::filesystem::exists(ran));
}

// Labels with quotes in a row draw, in --plot's file and on the page, from
// a sweep and from a saved one; a page whose plot fails says so and exits
// non-zero, as --plot does.
TEST(ComparePlot, QuotedLabelsDrawAndAFailedPagePlotIsSaid) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  const auto sweep =
      run_compare({"--bin-dir",  pi_test::locations::fake_bin_dir,
                   "--programs", "pi_serial,pi_partial_sums",
                   "--threads",  "1,2",
                   "--runs",     "2",
                   "--warmup",   "0",
                   "--vary",     "OMP_WAIT_POLICY=it's'",
                   "--vary",     "OMP_WAIT_POLICY=passive''''",
                   "--plot",     dir + "sweep.svg",
                   "--html",     dir + "sweep.html",
                   "--json",     dir + "sweep.json"});
  EXPECT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
  EXPECT_NE(read_file(dir + "sweep.svg").find("it\\'s\\'"), std::string::npos);
  EXPECT_NE(read_file(dir + "sweep.html").find("<svg"), std::string::npos);

  const auto saved = run_compare(pi_test::short_sweep(
      {"--label", "run a'", "--json", dir + "saved.json"}));
  ASSERT_EQ(saved.exit_status, std::optional<int>(0)) << saved.err;
  const auto report =
      run_compare({"report", dir + "saved.json", dir + "sweep.json", "--plot",
                   dir + "report.svg"});
  EXPECT_EQ(report.exit_status, std::optional<int>(0)) << report.err;
  EXPECT_NE(read_file(dir + "report.svg").find("'run a\\''"),
            std::string::npos);

  std::ofstream(dir + "gnuplot")
      << "#!/bin/sh\necho 'line 1: no' >&2\nexit 1\n";
  std::filesystem::permissions(dir + "gnuplot",
                               std::filesystem::perms::owner_all);
  const auto failed =
      run_compare({"report", dir + "saved.json", "--html", dir + "failed.html"},
                  {{"PATH", dir + ":/usr/bin:/bin"}});
  EXPECT_EQ(failed.exit_status, std::optional<int>(1)) << failed.err;
  EXPECT_NE(pi_test::unwrapped(failed.err)
                .find("pi_compare: --html: the page has no plots: gnuplot "
                      "exited with status 1 drawing the page's plot"),
            std::string::npos)
      << failed.err;
  EXPECT_NE(read_file(dir + "failed.html").find("line 1: no"),
            std::string::npos);
}

}  // namespace
#endif
