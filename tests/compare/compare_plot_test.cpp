// The panels of the plot gnuplot draws (--plot), where gnuplot is installed,
// and how its series are told apart.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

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
    const auto run = run_compare({"--bin-dir", FAKE_BIN_DIR, "--programs",
                                  c.programs, "--threads", "1,2", "--runs", "1",
                                  "--warmup", "0", "--quiet", "--plot", svg});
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
  const auto run = run_compare({"--bin-dir", FAKE_BIN_DIR, "--threads", "1,2",
                                "--runs", "1", "--warmup", "0", "--quiet",
                                "--vary", "OMP_WAIT_POLICY=active", "--vary",
                                "OMP_WAIT_POLICY=passive", "--plot", svg});
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  const std::string script = read_file(svg + ".gp");
  static const std::regex series(
      // The serial kernel's level has no points.
      R"re(linecolor rgb '(#[0-9a-f]{6})' dashtype ([0-9]+)(?: pointtype [0-9]+ pointsize 1.2)? title '([a-z_]+), ([^']+)')re");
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
      run_compare({"--bin-dir", FAKE_BIN_DIR, "--programs",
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

}  // namespace
#endif
