// The plot's gnuplot script, and drawing it.
#include "writing/plot.hpp"

#include "model/output_request.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "base/child_process.hpp"
#include "base/output_files.hpp"
#include "base/printable_text.hpp"
#include "model/figure_names.hpp"
#include "model/sweep.hpp"
#include "writing/plot_models.hpp"
#include "writing/plot_style.hpp"
#include "writing/table.hpp"

namespace pi_compare {
namespace {

// One line of a figure's points: the team, the value and its interval's
// bounds (the value itself for both when there is none, so that no error
// bar is drawn).
std::string point_line(double team, const std::optional<double>& value,
                       const std::optional<interval>& bounds) {
  if (!value) return fmt::format("{} NaN NaN NaN\n", team);
  const interval shown = bounds.value_or(interval{*value, *value});
  return fmt::format("{} {} {} {}\n", team, *value, shown.low, shown.high);
}

// A program in one configuration: the program gives the colour and the
// marker, the configuration the dashes, the same in every panel.
struct plot_series {
  std::string name;
  std::string program;
  std::size_t config;
  std::string points;
  bool all_positive = true;  // every value and bound above 0: log scale
};

void add_point(plot_series& series, double team,
               const std::optional<double>& value,
               const std::optional<interval>& bounds) {
  if (!value) return;
  series.points += point_line(team, value, bounds);
  const double low = bounds ? bounds->low : *value;
  if (!(low > 0.0) || !(*value > 0.0)) series.all_positive = false;
}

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
    const program_style style = style_of(series.program);
    line += fmt::format(
        "{}${}{} using 1:2:3:4 with yerrorlines linewidth 2 linecolor rgb "
        "'{}' dashtype {} pointtype {} pointsize 1.2 title {}",
        line.size() > 5 ? ", " : "", prefix, k, style.colour, series.config + 1,
        style.point_type, gnuplot_quoted(series.name));
  }
  return line + "\n";
}

// Every program's series in every configuration, and the teams they span.
struct plot_data {
  std::vector<plot_series> speedups;
  std::vector<plot_series> lock_costs;
  std::vector<plot_series> ratios;
  std::vector<int> teams;  // sorted
};

bool all_positive(const std::vector<plot_series>& all) {
  return std::all_of(all.begin(), all.end(), [](const plot_series& series) {
    return series.all_positive;
  });
}

std::string series_name(const std::string& program, const std::string& config,
                        bool several) {
  return several ? program + ", " + printable(config) : printable(program);
}

// One program's series in one configuration, from its cells; the team
// sizes seen are added to teams.
void add_series(const std::vector<const cell_summary*>& cells,
                const std::string& program, std::size_t config,
                const std::string& label, bool several, plot_data& data,
                std::set<int>& teams) {
  const double shift = style_of(program).shift;
  const std::string name = series_name(program, label, several);
  plot_series speedup{name, program, config, "", true};
  plot_series lock = speedup;
  plot_series ratio = speedup;
  for (const cell_summary* each : cells) {
    const cell_summary& cell = *each;
    teams.insert(cell.team);
    const double team = cell.team * shift;
    add_point(speedup, team, cell.speedup, cell.speedup_ci95);
    add_point(lock, cell.team, cell.lock_cost_ns, cell.lock_cost_ci95);
    if (const auto& compared = cell.against_reference) {
      add_point(ratio, team, compared->ratio, compared->ratio_ci95);
    }
  }
  if (!speedup.points.empty()) data.speedups.push_back(std::move(speedup));
  if (!lock.points.empty()) data.lock_costs.push_back(std::move(lock));
  if (!ratio.points.empty()) data.ratios.push_back(std::move(ratio));
}

// Against a saved baseline (one, not a merged report's several): the
// ratio of every cell both sweeps have.
void add_baseline_ratios(const sweep_results& results, plot_data& data) {
  const baseline_report& report = results.baselines.front();
  for (const std::string& program : results.context.programs) {
    plot_series ratio{printable(program) + " vs " + printable(report.label),
                      program, 0, "", true};
    for (const auto& [key, compared] : report.comparison.cells) {
      if (key.program != program) continue;
      add_point(ratio, key.team * style_of(program).shift, compared.ratio,
                compared.ratio_ci95);
    }
    if (!ratio.points.empty()) data.ratios.push_back(std::move(ratio));
  }
}

plot_data collect_series(const sweep_results& results) {
  const std::vector<std::string> configs =
      configuration_labels(results.context);
  // Each program's and configuration's cells, in one pass over the cells.
  std::map<std::pair<std::string, std::string>,
           std::vector<const cell_summary*>>
      series_cells;
  for (const cell_summary* cell : shown_cells(results.cells)) {
    if (cell->kernel.count > 0) {
      series_cells[{cell->program, cell->config}].push_back(cell);
    }
  }
  plot_data data;
  std::set<int> teams;
  for (const std::string& program : results.context.programs) {
    for (std::size_t c = 0; c < configs.size(); ++c) {
      const auto key = std::make_pair(program, configs[c]);
      add_series(series_cells[key], program, c, configs[c], configs.size() > 1,
                 data, teams);
    }
  }
  if (results.baselines.size() == 1 && data.ratios.empty()) {
    add_baseline_ratios(results, data);
  }
  data.teams.assign(teams.begin(), teams.end());
  return data;
}

// Decades and their halves on a log axis, where a handful of figures
// from 0.01 to 100 all read at a glance.
constexpr const char* log_axis =
    "set logscale y 10\n"
    "set ytics format '%g'\n"
    "set mytics 10\n";

}  // namespace

std::string gnuplot_script(const sweep_results& results,
                           const std::string& output_path,
                           const std::string& title) {
  const plot_data data = collect_series(results);
  const model_layers laws =
      model_plot_layers(results.models, configuration_labels(results.context));
  const int max_team = data.teams.empty() ? 1 : data.teams.back();
  std::string tics;
  for (const int team : data.teams) {
    tics += (tics.empty() ? "" : ", ") + std::to_string(team);
  }
  // Each panel with its figure's name, drawn over a guide or the fitted
  // laws; a log axis needs every bound above 0, and one wide interval would
  // squeeze every other figure into a corner of a linear one.
  struct panel {
    const char* prefix;
    const std::vector<plot_series>& series;
    std::string title;
    std::string ylabel;
    std::string first;
    bool always_log;
  };
  std::vector<panel> shown;
  for (const panel& each : std::initializer_list<panel>{
           {"speedup", data.speedups,
            "Speedup over pi_serial_plain, with 95% intervals",
            "speedup (log scale)",
            "x with lines dashtype 2 linecolor rgb '#999999' title 'ideal "
            "(speedup = threads)'" +
                laws.speedup_curves,
            true},
           {"lock", data.lock_costs,
            "Cost of a critical entry, with 95% intervals", entry_cost_name,
            laws.lock_curves.substr(laws.lock_curves.empty() ? 0 : 2), false},
           {"ratio", data.ratios,
            "Median time over the reference, with 95% intervals",
            "time ratio (log scale; above 1 is slower)",
            "1 with lines dashtype 2 linecolor rgb '#999999' title 'no "
            "change'",
            false}}) {
    if (!each.series.empty()) shown.push_back(each);
  }
  // No empty panel: a figure nobody measured is left out, and a sweep with
  // no figure at all still draws one panel that says so.
  const int panels = std::max(1, static_cast<int>(shown.size()));
  std::string script;
  for (const panel& each : shown) {
    script += data_blocks(each.prefix, each.series);
  }
  script += laws.data;
  const std::string terminal = plot_terminal(output_path);
  script += fmt::format(
      "set terminal {} size {},680 noenhanced background rgb 'white' font "
      "',13'\n"
      "if (!exists('outfile')) outfile = {}\n"
      "set output outfile\n"
      "set multiplot layout 1,{} title {}\n"
      "set border linecolor rgb '#333333'\n"
      "set xlabel 'team size (threads, log scale)'\n"
      "set xrange [0.75:{}]\n"
      "set logscale x 2\n"
      "set xtics ({})\n"
      "set grid xtics ytics mytics linecolor rgb '#dddddd'\n"
      "set key outside below Left reverse maxrows 4\n"
      "set bars 2\n",
      terminal == "svg" ? "svg dynamic" : "pngcairo", 560 * panels + 120,
      gnuplot_quoted(output_path), panels, gnuplot_quoted(title),
      1.3 * std::max(max_team, 2), tics);
  for (const panel& each : shown) {
    script +=
        "set title '" + each.title + "'\nset ylabel '" + each.ylabel + "'\n";
    script +=
        each.always_log || all_positive(each.series)
            ? std::string(log_axis)
            : "unset logscale y\nset ytics format '%g'\nset yrange [*:*]\n";
    script += plot_command(each.prefix, each.series, each.first);
  }
  if (shown.empty()) {
    script +=
        "set title 'No cell has a figure to draw'\n"
        "set yrange [0:1]\n"
        "plot NaN notitle\n";
  }
  script += "unset multiplot\n";
  return script;
}

std::string plot_svg(const std::string& gnuplot, const sweep_results& results,
                     const std::string& title, std::string& problem) {
  // Drawn as --plot draws, into a folder of its own that goes afterwards.
  std::string folder =
      (std::filesystem::temp_directory_path() / "pi_compare_plot.XXXXXX")
          .string();
  if (mkdtemp(folder.data()) == nullptr) {
    problem = "cannot make a temporary folder for the page's plot";
    return {};
  }
  const std::string path = folder + "/page.svg";
  std::string svg;
  problem = draw_plot(gnuplot, path, gnuplot_script(results, path, title));
  if (problem.empty()) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    svg = text.str();
  } else {
    problem = "the page's plot: " + problem;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return svg;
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
  options.args = {"-e", "outfile = " + gnuplot_quoted(plot.writing_path()),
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
