// The plot's gnuplot script, and drawing it.
#include "plot.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "child_process.hpp"
#include "output_files.hpp"
#include "printable_text.hpp"

namespace pi_compare {
namespace {

// gnuplot's single-quoted strings escape a quote by doubling it.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// The match is case-sensitive. An empty result means neither ending fits; gnuplot_script then
// falls back to png.
std::string plot_terminal(const std::string& path) {
  if (ends_with(path, ".svg")) return "svg";
  if (ends_with(path, ".png")) return "png";
  return "";
}

std::string gnuplot_script(const std::vector<cell_summary>& cells,
                           const std::vector<std::string>& programs,
                           const std::string& output_path,
                           const std::string& title) {
  int max_team = 1;
  std::vector<int> teams;
  std::string script;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    // Blocks are named by the program's index and written even when no cell fits, because
    // plot_line refers to one for every program.
    script += fmt::format("$data{} << EOD\n", p);
    for (const cell_summary& cell : cells) {
      if (cell.program != programs[p] || cell.kernel.count == 0) continue;
      max_team = std::max(max_team, cell.team);
      // Programs may share team sizes, and each size gets one tic.
      if (std::find(teams.begin(), teams.end(), cell.team) == teams.end()) {
        teams.push_back(cell.team);
      }
      // The columns are team, speedup and time per term. NaN holds the place of a missing speedup,
      // so the time stays in column 3.
      script +=
          fmt::format("{} {} {}\n", cell.team,
                      cell.speedup ? fmt::format("{}", *cell.speedup) : "NaN",
                      cell.ns_per_term());
    }
    script += "EOD\n";
  }
  std::sort(teams.begin(), teams.end());
  std::string tics;
  for (const int team : teams)
    tics += (tics.empty() ? "" : ", ") + std::to_string(team);
  const std::string terminal = plot_terminal(output_path);
  // outfile is set only if not already defined, so draw_plot can redirect the output while the
  // script run by itself draws to output_path. The x range ends a tenth past the largest team, 8.8
  // for 8 threads, and at 2.2 when no team exceeds one.
  script += fmt::format(
      "set terminal {} size 1200,480 noenhanced\n"
      "if (!exists('outfile')) outfile = {}\n"
      "set output outfile\n"
      "set multiplot layout 1,2 title {}\n"
      "set xlabel 'threads'\n"
      "set xrange [0.9:{}]\n"
      "set logscale x 2\n"
      "set xtics ({})\n"
      "set grid\n"
      "set key left top\n"
      "set title 'Speedup over the serial kernel'\n"
      "set ylabel 'speedup'\n",
      terminal == "svg" ? "svg dynamic" : "png", quoted(output_path),
      quoted(title), 1.1 * std::max(max_team, 2), tics);

  // "plot " is five characters long, so the size test puts no comma before the first curve when
  // `first` is empty.
  auto plot_line = [&](int column, const std::string& first) {
    std::string line = "plot " + first;
    for (std::size_t p = 0; p < programs.size(); ++p) {
      // A fixed colour per program, the same in both panels.
      line += fmt::format(
          "{}$data{} using 1:{} with linespoints linecolor {} title {}",
          line.size() > 5 ? ", " : "", p, column, p + 1, quoted(programs[p]));
    }
    return line + "\n";
  };
  script +=
      plot_line(2, "x with lines dashtype 2 linecolor 'gray' title 'ideal'");
  // Settings carry over between the panels of a multiplot, so only what differs is set again. The
  // logarithmic y axis must come after the first plot line, or the speedup panel would get it too.
  script +=
      "set title 'Kernel time per term'\n"
      "set ylabel 'ns per term'\n"
      "set logscale y\n"
      "set key right center\n";
  script += plot_line(3, "");
  script += "unset multiplot\n";
  return script;
}

// Returns an empty string on success, otherwise the message to show. Both commits wait until
// gnuplot has exited with zero, so every earlier return leaves both files uncommitted.
std::string draw_plot(const std::string& gnuplot, const std::string& plot_path,
                      const std::string& script) {
  const std::string script_path = plot_script_path(plot_path);
  staged_file plot(plot_path);
  staged_file script_file(script_path);
  if (!plot.ok()) return "cannot write " + plot_path + ": " + plot.error();
  if (!script_file.write(script)) {
    return "cannot write " + script_path + ": " + script_file.error();
  }
  child_options options;
  // gnuplot takes its arguments in order, so -e must precede the script for outfile to exist when
  // the script tests for it.
  options.args = {"-e", "outfile = " + quoted(plot.writing_path()),
                  script_file.writing_path()};
  options.timeout_seconds = 60.0;
  const child_result drawn = run_child(gnuplot, options);
  if (!drawn.exited_zero()) {
    // The timeout is asked about first, so that a run stopped for its length is reported as such
    // and not by its status or signal.
    const std::string how =
        drawn.timed_out ? "took over a minute"
        : drawn.exit_status
            ? fmt::format("exited with status {}", *drawn.exit_status)
            : fmt::format("was ended by signal {}", drawn.signal);
    return fmt::format("gnuplot {} drawing {}{}{}", how, plot_path,
                       drawn.err.empty() ? "" : ":\n",
                       printable_lines(drawn.err));
  }
  if (!plot.commit()) return "cannot write " + plot_path + ": " + plot.error();
  // The plot is already committed here, so a failure now leaves the new picture without its new
  // script.
  if (!script_file.commit()) {
    return "cannot write " + script_path + ": " + script_file.error();
  }
  return {};
}

}  // namespace pi_compare
