// The panels of the plot gnuplot draws (--plot), where gnuplot is installed.
#include <gtest/gtest.h>

#include <optional>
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

}  // namespace
#endif
