// The plot's gnuplot script, from one table of its panels, and drawing it.
#include "writing/plot.hpp"

#include "model/output_request.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include "base/child_process.hpp"
#include "base/output_files.hpp"
#include "base/printable_text.hpp"
#include "model/figure_names.hpp"
#include "model/run.hpp"
#include "model/sweep.hpp"
#include "writing/figure_text.hpp"
#include "writing/plot_style.hpp"
#include "writing/table.hpp"
#include "writing/titles.hpp"

namespace pi_compare {
namespace {

std::string series_name(const std::string& program, const std::string& config,
                        bool several) {
  return printable(program) + (several ? ", " + printable(config) : "");
}

// A figure with its 95 % interval, when it has them.
struct figure_point {
  std::optional<double> value;
  std::optional<interval> bounds;
};

// A program in one configuration: the program gives the hue and the
// marker, the configuration the shade and the dashes, the same in every
// panel.
struct plot_series {
  std::string name;
  std::string program;
  std::size_t config = 0;
  std::string points;        // a line per team: team, value, low, high
  bool all_positive = true;  // every value and bound above 0: log scale
  // A program without a team has one cell, so one figure: drawn as a level
  // across every team, with its interval as a band.
  std::optional<figure_point> level;
};

// Without an interval both bounds are the value itself, so that no error
// bar (or band) is drawn.
void add_point(plot_series& series, double team, const figure_point& point) {
  if (!point.value) return;
  const double value = *point.value;
  const interval shown = point.bounds.value_or(interval{value, value});
  series.points +=
      fmt::format("{} {} {} {}\n", team, value, shown.low, shown.high);
  if (!(shown.low > 0.0) || !(value > 0.0)) series.all_positive = false;
}

std::string data_block(const std::string& name, const std::string& points) {
  return fmt::format("${} << EOD\n{}EOD\n", name, points);
}

// Each panel with its figure's name, read against a guide or the fitted
// laws; a log axis needs every bound above 0, and one wide interval would
// squeeze every other figure into a corner of a linear one.
struct panel_kind {
  const char* prefix;  // of its data blocks' names
  const char* title;
  std::string ylabel;
  std::string guide;  // the first clause of its plot command, or ""
  bool always_log;
  bool shifted;  // the programs drawn apart along the team axis
  figure_point (*figure)(const cell_summary& cell);
};

enum panel_index : std::size_t { speedup_panel, entry_cost_panel, ratio_panel };

const std::array<panel_kind, 3>& panel_kinds() {
  static const std::array<panel_kind, 3> kinds = {{
      {"speedup", "Speedup over pi_serial_plain, with 95% intervals",
       "speedup (log scale)",
       "x with lines dashtype 2 linecolor rgb '#999999' title 'ideal "
       "(speedup = threads)'",
       true, true,
       [](const cell_summary& cell) {
         return figure_point{cell.speedup, cell.speedup_ci95};
       }},
      {"lock", "Cost of a critical entry, with 95% intervals", entry_cost_name,
       "", false, false,
       [](const cell_summary& cell) {
         return figure_point{cell.lock_cost_ns, cell.lock_cost_ci95};
       }},
      {"ratio", "Median time over the reference, with 95% intervals",
       "time ratio (log scale; above 1 is slower)",
       "1 with lines dashtype 2 linecolor rgb '#999999' title 'no change'",
       false, true,
       [](const cell_summary& cell) {
         const auto& compared = cell.against_reference;
         return compared ? figure_point{compared->ratio, compared->ratio_ci95}
                         : figure_point{};
       }},
  }};
  return kinds;
}

// Every panel's series, and the teams they span.
struct plot_data {
  std::array<std::vector<plot_series>, 3> panels;
  std::set<int> teams;
};

void keep(plot_series&& series, std::vector<plot_series>& panel) {
  if (!series.points.empty() || series.level)
    panel.push_back(std::move(series));
}

// A figure at a team, or the one figure of a program without a team.
void add_figure(plot_series& series, double team, const figure_point& point) {
  if (!uses_openmp(series.program)) {
    if (point.value) series.level = point;
    return;
  }
  add_point(series, team, point);
}

// The team axis's ends, where a level is drawn from and to.
constexpr double fewest_team_shown = 0.75;
double most_team_shown(const std::set<int>& teams) {
  return 1.3 * std::max(teams.empty() ? 1 : *teams.rbegin(), 2);
}

// Against a saved baseline (one, not a merged report's several): the
// ratio of every cell both sweeps have.
void add_baseline_ratios(const sweep_results& results, plot_data& data) {
  const baseline_report& report = results.baselines.front();
  for (const std::string& program : results.context.programs) {
    plot_series ratio{printable(program) + " vs " + printable(report.label),
                      program,
                      0,
                      "",
                      true,
                      std::nullopt};
    for (const auto& [key, compared] : report.comparison.cells) {
      if (key.program != program) continue;
      if (uses_openmp(program)) data.teams.insert(key.team);
      add_figure(ratio, key.team * style_of(program).shift,
                 {compared.ratio, compared.ratio_ci95});
    }
    keep(std::move(ratio), data.panels[ratio_panel]);
  }
}

// The figures of the series' program in one configuration, and the teams
// they are at.
void add_cells(const std::vector<cell_summary>& cells,
               const std::string& config, const panel_kind& kind,
               plot_series& series, std::set<int>& teams) {
  const double shift = kind.shifted ? style_of(series.program).shift : 1.0;
  for (const cell_summary& cell : cells) {
    if (cell.program != series.program || cell.config != config ||
        cell.kernel.count == 0) {
      continue;
    }
    if (uses_openmp(cell.program)) teams.insert(cell.team);
    add_figure(series, cell.team * shift, kind.figure(cell));
  }
}

// Each level from one end of the team axis to the other, once every team
// with a figure is known.
void draw_levels_across(plot_data& data) {
  for (auto& panel : data.panels) {
    for (plot_series& series : panel) {
      if (!series.level) continue;
      add_point(series, fewest_team_shown, *series.level);
      add_point(series, most_team_shown(data.teams), *series.level);
    }
  }
}

// Each program's series in each configuration, in every panel.
plot_data collect_series(const sweep_results& results) {
  const std::vector<std::string> configs =
      configuration_labels(results.context);
  plot_data data;
  for (const std::string& program : results.context.programs) {
    for (std::size_t c = 0; c < configs.size(); ++c) {
      const std::string name =
          series_name(program, configs[c], configs.size() > 1);
      for (std::size_t p = 0; p < data.panels.size(); ++p) {
        plot_series series{name, program, c, "", true, std::nullopt};
        add_cells(results.cells, configs[c], panel_kinds()[p], series,
                  data.teams);
        keep(std::move(series), data.panels[p]);
      }
    }
  }
  if (results.baselines.size() == 1 && data.panels[ratio_panel].empty()) {
    add_baseline_ratios(results, data);
  }
  draw_levels_across(data);
  return data;
}

// A series' plot clause: a level as a line with its band, any other as
// points with error bars.
std::string series_clause(const panel_kind& kind, std::size_t k,
                          const plot_series& series) {
  const std::string colour = series_colour(series.program, series.config);
  if (series.level) {
    return fmt::format(
        "${0}{1} using 1:3:4 with filledcurves linecolor rgb '{2}' "
        "fillstyle transparent solid 0.15 noborder notitle, "
        "${0}{1} using 1:2 with lines linewidth 2 linecolor rgb '{2}' "
        "dashtype {3} title {4}",
        kind.prefix, k, colour, series.config + 1,
        gnuplot_quoted(series.name + " (no team)"));
  }
  return fmt::format(
      "${}{} using 1:2:3:4 with yerrorlines linewidth 2 linecolor rgb "
      "'{}' dashtype {} pointtype {} pointsize 1.2 title {}",
      kind.prefix, k, colour, series.config + 1,
      style_of(series.program).point_type, gnuplot_quoted(series.name));
}

// The law and its band; a law its test rejects is drawn (its misfit is
// what the points show against it) and titled as rejected.
std::string law_name(const scaling_model& model) {
  std::string name = model.kind == scaling_law_kind::usl ? "USL fit"
                     : model.scale == growth_scale::linear
                         ? "fit, linear in threads"
                         : "fit, linear in log2 threads";
  if (!model.fits) {
    name += ", rejected (" + p_value_text(model.fit_p_value) + ")";
  }
  return name + ", 95% band";
}

// Decades and their halves on a log axis, where a handful of figures
// from 0.01 to 100 all read at a glance.
constexpr const char* log_axis =
    "set logscale y 10\n"
    "set ytics format '%g'\n"
    "set mytics 10\n";

// One file of side-by-side panels (--plot), or a file a panel (the page).
enum class plot_layout { side_by_side, panel_files };

// The terminal and the output: side by side in one file titled for the
// sweep, or for the page each panel on its own, narrow with large text and
// room at the left for a long label.
std::string terminal_lines(const sweep_results& results,
                           const std::string& output_path, plot_layout layout,
                           std::size_t panels) {
  if (layout == plot_layout::panel_files) {
    return "set terminal svg dynamic size 520,660 noenhanced background "
           "rgb 'white' font ',16'\n"
           "set key font ',13' samplen 2\nset lmargin 11\n";
  }
  return fmt::format(
      "set terminal {} size {},680 noenhanced background rgb 'white' font "
      "',13'\n"
      "if (!exists('outfile')) outfile = {}\n"
      "set output outfile\n"
      "set multiplot layout 1,{} title {}\n",
      plot_terminal(output_path) == "svg" ? "svg dynamic" : "pngcairo",
      560 * panels + 120, gnuplot_quoted(output_path), panels,
      gnuplot_quoted(plot_title(results)));
}

// Where panel n goes: nowhere new beside the others, or the page's file
// of its own.
std::string panel_output(plot_layout layout, std::size_t n) {
  if (layout == plot_layout::side_by_side) return {};
  return fmt::format("set output outfile.'-{}.svg'\n", n);
}

// Up to three panels, each only when it has figures: speedup against team
// size on log-log axes (the ideal is then a straight line), the cost of one
// critical entry, and with configurations or a baseline the ratio of every
// cell's median to the reference's; every figure with its 95 % interval as
// an error bar with end caps. Each program has one hue and marker
// whatever is selected; each configuration its shade and dashes. Draws into
// output_path, or into the file named by the gnuplot variable outfile when
// it is set (gnuplot -e "outfile='...'"). Each fitted model's curve and
// band lie behind the points of its panel. For the page, each panel is an
// SVG of its own (outfile-0.svg, outfile-1.svg, ...), narrow and with large
// text, so that a narrow screen stacks them at full width and a wide one
// sets them side by side; the page's heading says what the title would.
std::string gnuplot_script(const sweep_results& results,
                           const std::string& output_path,
                           plot_layout layout = plot_layout::side_by_side) {
  const plot_data data = collect_series(results);
  // Each panel's plot clauses: its guide, then each fitted law's band and
  // curve in the program's colour (dotted in every configuration, behind
  // the points), then its series.
  std::array<std::vector<std::string>, 3> clauses;
  for (std::size_t p = 0; p < clauses.size(); ++p) {
    const panel_kind& kind = panel_kinds()[p];
    if (!kind.guide.empty()) clauses[p].push_back(kind.guide);
  }
  std::string law_blocks;
  const std::vector<scaling_model>& models = results.models;
  const std::vector<std::string> configs =
      configuration_labels(results.context);
  const bool several = configs.size() > 1;
  const auto config_index = [&configs](const std::string& config) {
    const auto found = std::find(configs.begin(), configs.end(), config);
    return found == configs.end()
               ? 0
               : static_cast<std::size_t>(found - configs.begin());
  };
  for (std::size_t k = 0; k < models.size(); ++k) {
    const scaling_model& model = models[k];
    plot_series curve;
    for (const curve_point& point : model.curve) {
      add_point(curve, point.team, {point.fitted, point.band_ci95});
    }
    law_blocks += data_block(fmt::format("model{}", k), curve.points);
    clauses[model.kind == scaling_law_kind::usl ? speedup_panel
                                                : entry_cost_panel]
        .push_back(fmt::format(
            "$model{0} using 1:3:4 with filledcurves linecolor rgb '{1}' "
            "fillstyle transparent solid 0.2 noborder notitle"
            ", $model{0} using 1:2 with lines linecolor rgb '{1}' dashtype 3 "
            "linewidth 2 title {2}",
            k, series_colour(model.program, config_index(model.config)),
            gnuplot_quoted(series_name(model.program, model.config, several) +
                           ": " + law_name(model))));
  }
  // No empty panel: a figure nobody measured is left out, and a sweep with
  // no figure at all still draws one panel that says so.
  std::vector<std::size_t> shown;
  std::string script;
  for (std::size_t p = 0; p < data.panels.size(); ++p) {
    const std::vector<plot_series>& all = data.panels[p];
    if (all.empty()) continue;
    shown.push_back(p);
    for (std::size_t k = 0; k < all.size(); ++k) {
      script += data_block(panel_kinds()[p].prefix + std::to_string(k),
                           all[k].points);
    }
  }
  script += law_blocks;
  const std::size_t panels = std::max<std::size_t>(1, shown.size());
  script += terminal_lines(results, output_path, layout, panels);
  script += fmt::format(
      "set border linecolor rgb '#333333'\n"
      "set xlabel 'team size (threads, log scale)'\n"
      "set xrange [{}:{}]\n"
      "set logscale x 2\n"
      "set xtics ({})\n"
      "set grid xtics ytics mytics linecolor rgb '#dddddd'\n"
      "set key outside below Left reverse maxrows 4\n"
      "set bars 2\n",
      fewest_team_shown, most_team_shown(data.teams),
      data.teams.empty() ? "1"
                         : fmt::format("{}", fmt::join(data.teams, ", ")));
  for (std::size_t n = 0; n < shown.size(); ++n) {
    const std::size_t p = shown[n];
    const panel_kind& kind = panel_kinds()[p];
    script += panel_output(layout, n);
    const std::vector<plot_series>& all = data.panels[p];
    script += fmt::format("set title '{}'\nset ylabel '{}'\n", kind.title,
                          kind.ylabel);
    const bool log = std::all_of(
        all.begin(), all.end(),
        [](const plot_series& series) { return series.all_positive; });
    script +=
        kind.always_log || log
            ? std::string(log_axis)
            : "unset logscale y\nset ytics format '%g'\nset yrange [*:*]\n";
    for (std::size_t k = 0; k < all.size(); ++k) {
      clauses[p].push_back(series_clause(kind, k, all[k]));
    }
    script += fmt::format("plot {}\n", fmt::join(clauses[p], ", "));
  }
  if (shown.empty()) {
    script += panel_output(layout, 0);
    script +=
        "set title 'No cell has a figure to draw'\n"
        "set yrange [0:1]\n"
        "plot NaN notitle\n";
  }
  return script + (layout == plot_layout::side_by_side ? "unset multiplot\n"
                                                       : "unset output\n");
}

// Runs gnuplot on the script at script_path with outfile set; "" or what
// went wrong, naming what was drawn.
std::string run_gnuplot(const std::string& gnuplot,
                        const std::string& script_path,
                        const std::string& outfile,
                        const std::string& drawing) {
  child_options options;
  options.args = {"-e", "outfile = " + gnuplot_quoted(outfile), script_path};
  options.timeout_seconds = 60.0;
  const child_result drawn = run_child(gnuplot, options);
  if (drawn.exited_zero()) return {};
  const std::string how =
      drawn.timed_out ? "took over a minute"
      : drawn.exit_status
          ? fmt::format("exited with status {}", *drawn.exit_status)
          : fmt::format("was ended by signal {}", drawn.signal);
  return fmt::format("gnuplot {} drawing {}{}{}", how, drawing,
                     drawn.err.empty() ? "" : ":\n",
                     printable_lines(drawn.err));
}

}  // namespace

std::string gnuplot_quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 ||
        std::string_view(" ,.:;()_+=-/").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += fmt::format("\\{:03o}", static_cast<unsigned char>(c));
    }
  }
  return out + "\"";
}

std::string draw_plot(const std::string& gnuplot, const std::string& plot_path,
                      const sweep_results& results) {
  const std::string script_path = plot_script_path(plot_path);
  // gnuplot writes the one and reads the other by name.
  staged_file plot(plot_path, staging::named);
  staged_file script_file(script_path, staging::named);
  const auto cannot_write = [](const std::string& path,
                               const staged_file& file) {
    return "cannot write " + path + ": " + file.error();
  };
  if (!plot.ok()) return cannot_write(plot_path, plot);
  if (!script_file.write(gnuplot_script(results, plot_path))) {
    return cannot_write(script_path, script_file);
  }
  if (std::string problem = run_gnuplot(gnuplot, script_file.writing_path(),
                                        plot.writing_path(), plot_path);
      !problem.empty()) {
    return problem;
  }
  if (!plot.commit()) return cannot_write(plot_path, plot);
  if (!script_file.commit()) return cannot_write(script_path, script_file);
  return {};
}

std::vector<std::string> plot_svgs(const std::string& gnuplot,
                                   const sweep_results& results,
                                   std::string& problem) {
  // Drawn into a folder of its own that goes afterwards.
  std::string folder =
      (std::filesystem::temp_directory_path() / "pi_compare_plot.XXXXXX")
          .string();
  if (mkdtemp(folder.data()) == nullptr) {
    problem = "cannot make a temporary folder for the page's plot";
    return {};
  }
  const std::string panels = folder + "/panel";
  const std::string script_path = folder + "/page.gp";
  std::vector<std::string> svgs;
  {
    std::ofstream script(script_path);
    script << gnuplot_script(results, panels, plot_layout::panel_files);
  }
  problem = run_gnuplot(gnuplot, script_path, panels, "the page's plot");
  for (std::size_t n = 0; problem.empty(); ++n) {
    std::ifstream file(panels + "-" + std::to_string(n) + ".svg");
    if (!file) break;
    svgs.emplace_back(std::istreambuf_iterator<char>(file),
                      std::istreambuf_iterator<char>());
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return svgs;
}

}  // namespace pi_compare
