// The plot's gnuplot script, and drawing it.
#include "writing/plot.hpp"

#include "model/output_request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <utility>

#include "base/child_process.hpp"
#include "base/output_files.hpp"
#include "base/printable_text.hpp"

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

// One line of a figure's points: the team, the value and its interval's
// bounds (the value itself for both when there is none, so that no error
// bar is drawn).
std::string point_line(int team, const std::optional<double>& value,
                       const std::optional<interval>& bounds) {
  if (!value) return fmt::format("{} NaN NaN NaN\n", team);
  const interval shown = bounds.value_or(interval{*value, *value});
  return fmt::format("{} {} {} {}\n", team, *value, shown.low, shown.high);
}

// A program in one configuration: the program gives the colour, the
// configuration the dashes and the points, the same in both panels.
struct plot_series {
  std::string name;
  std::size_t program;
  std::size_t config;
  std::string points;
};

std::string data_blocks(const std::string& prefix,
                        const std::vector<plot_series>& all) {
  std::string text;
  for (std::size_t k = 0; k < all.size(); ++k) {
    text += fmt::format("${}{} << EOD\n{}EOD\n", prefix, k, all[k].points);
  }
  return text;
}

std::string plot_command(const std::string& prefix,
                         const std::vector<plot_series>& all,
                         const std::string& first) {
  std::string line = "plot " + first;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const plot_series& series = all[k];
    line += fmt::format(
        "{}${}{} using 1:2:3:4 with yerrorlines linecolor {} dashtype {} "
        "pointtype {} title {}",
        line.size() > 5 ? ", " : "", prefix, k, series.program + 1,
        series.config + 1, series.config * 2 + 5, quoted(series.name));
  }
  return line + "\n";
}

// Every program's series in every configuration, and the teams they span.
struct plot_data {
  std::vector<plot_series> speedups;
  std::vector<plot_series> lock_costs;
  std::vector<int> teams;  // sorted
};

void add_cell(const cell_summary& cell, plot_series& speedup, plot_series& lock,
              std::vector<int>& teams) {
  if (std::find(teams.begin(), teams.end(), cell.team) == teams.end()) {
    teams.push_back(cell.team);
  }
  speedup.points += point_line(cell.team, cell.speedup, cell.speedup_ci95);
  if (cell.lock_cost_ns) {
    lock.points +=
        point_line(cell.team, cell.lock_cost_ns, cell.lock_cost_ci95);
  }
}

plot_data collect_series(const std::vector<cell_summary>& cells,
                         const std::vector<std::string>& programs,
                         const std::vector<std::string>& configs) {
  plot_data data;
  // Each program's and configuration's cells, in one pass over the cells.
  std::map<std::pair<std::string, std::string>,
           std::vector<const cell_summary*>>
      series_cells;
  for (const cell_summary& cell : cells) {
    if (cell.kernel.count > 0) {
      series_cells[{cell.program, cell.config}].push_back(&cell);
    }
  }
  for (std::size_t p = 0; p < programs.size(); ++p) {
    for (std::size_t c = 0; c < configs.size(); ++c) {
      const std::string name = configs.size() > 1
                                   ? programs[p] + ", " + printable(configs[c])
                                   : printable(programs[p]);
      plot_series speedup{name, p, c, ""};
      plot_series lock{name, p, c, ""};
      for (const cell_summary* cell : series_cells[{programs[p], configs[c]}]) {
        add_cell(*cell, speedup, lock, data.teams);
      }
      if (!speedup.points.empty()) data.speedups.push_back(std::move(speedup));
      if (!lock.points.empty()) data.lock_costs.push_back(std::move(lock));
    }
  }
  std::sort(data.teams.begin(), data.teams.end());
  return data;
}

}  // namespace

std::string gnuplot_script(const std::vector<cell_summary>& cells,
                           const std::vector<std::string>& programs,
                           const std::vector<std::string>& configs,
                           const std::string& output_path,
                           const std::string& title) {
  const plot_data data = collect_series(cells, programs, configs);
  const std::vector<plot_series>& speedups = data.speedups;
  const std::vector<plot_series>& lock_costs = data.lock_costs;
  const int max_team = data.teams.empty() ? 1 : data.teams.back();
  std::string tics;
  for (const int team : data.teams) {
    tics += (tics.empty() ? "" : ", ") + std::to_string(team);
  }

  std::string script =
      data_blocks("speedup", speedups) + data_blocks("lock", lock_costs);
  const std::string terminal = plot_terminal(output_path);
  script += fmt::format(
      "set terminal {} size 1400,640 noenhanced\n"
      "if (!exists('outfile')) outfile = {}\n"
      "set output outfile\n"
      "set multiplot layout 1,2 title {}\n"
      "set xlabel 'team size (threads, log scale)'\n"
      "set xrange [0.8:{}]\n"
      "set logscale x 2\n"
      "set xtics ({})\n"
      "set grid\n"
      "set key outside below Left reverse maxrows 4\n"
      "set bars small\n"
      "set title 'Speedup over the serial kernel, with 95% intervals'\n"
      "set ylabel 'speedup (serial median time / median time, log scale)'\n"
      "set logscale y 2\n"
      "set format y '%.3g'\n",
      terminal == "svg" ? "svg dynamic" : "png", quoted(output_path),
      quoted(title), 1.25 * std::max(max_team, 2), tics);
  script += plot_command(
      "speedup", speedups,
      "x with lines dashtype 2 linecolor 'gray' title 'ideal (speedup = "
      "threads)'");
  script +=
      "set title 'Cost of one critical entry, with 95% intervals'\n"
      "set ylabel 'ns per critical entry (pi_locked_terms - pi_partial_sums)'\n"
      "unset logscale y\n"
      "set format y '%g'\n"
      "set yrange [0:*]\n";
  if (lock_costs.empty()) {
    script +=
        "set label 1 'no pi_locked_terms and pi_partial_sums cells' at graph "
        "0.5, graph 0.5 center\n"
        // An empty panel needs fixed ranges: gnuplot cannot autoscale
        // nothing.
        "set yrange [0:1]\n"
        "plot NaN notitle\n";
  } else {
    script += plot_command("lock", lock_costs, "");
  }
  script += "unset multiplot\n";
  return script;
}

std::string draw_plot(const std::string& gnuplot, const std::string& plot_path,
                      const std::string& script) {
  const std::string script_path = plot_script_path(plot_path);
  // gnuplot writes the one and reads the other by name.
  staged_file plot(plot_path, staging::named);
  staged_file script_file(script_path, staging::named);
  if (!plot.ok()) return "cannot write " + plot_path + ": " + plot.error();
  if (!script_file.write(script)) {
    return "cannot write " + script_path + ": " + script_file.error();
  }
  child_options options;
  options.args = {"-e", "outfile = " + quoted(plot.writing_path()),
                  script_file.writing_path()};
  options.timeout_seconds = 60.0;
  const child_result drawn = run_child(gnuplot, options);
  if (!drawn.exited_zero()) {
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
  if (!script_file.commit()) {
    return "cannot write " + script_path + ": " + script_file.error();
  }
  return {};
}

}  // namespace pi_compare
