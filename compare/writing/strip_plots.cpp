// Drawing each cell's runs as a strip of dots for the page.
#include "writing/strip_plots.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "model/cell.hpp"
#include "writing/figure_text.hpp"
#include "writing/presentation.hpp"
#include "writing/table.hpp"

namespace pi_compare {
namespace {

// One cell's runs in order: a dot per valid run at its time, the median as
// a line over its interval's band; runs left out as crosses in a lane of
// their own at the right (at their time when they reported one).
std::string strip_svg(const cell_summary& cell,
                      const std::vector<double>& left_out_times) {
  constexpr double width = 200.0;
  constexpr double height = 90.0;
  constexpr double lane = 24.0;
  const std::vector<double>& times = cell.kernel_times;
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  const auto widen = [&](double from, double to) {
    low = std::min(low, from);
    high = std::max(high, to);
  };
  for (const double t : times) widen(t, t);
  for (const double t : left_out_times) widen(t, t);
  if (cell.median_ci95) widen(cell.median_ci95->low, cell.median_ci95->high);
  if (!(high > low)) {
    const double middle = times.empty() ? 1.0 : times.front();
    low = middle * 0.95;
    high = middle * 1.05 + 1e-12;
  }
  const double margin = (high - low) * 0.08;
  low -= margin;
  high += margin;
  const auto y = [&](double t) {
    return height - (t - low) / (high - low) * height;
  };
  const double plot_width = width - lane;
  std::string svg = fmt::format(
      "<svg viewBox=\"0 0 {} {}\" role=\"img\"><title>{} runs of {} with {}: "
      "kernel time by run order</title>",
      width, height, times.size(), escaped_html(cell.program),
      threads_phrase(cell.team_that_ran()));
  if (cell.median_ci95) {
    svg += fmt::format(
        "<rect class=\"ci\" x=\"0\" y=\"{:.2f}\" width=\"{}\" "
        "height=\"{:.2f}\"/>",
        y(cell.median_ci95->high), plot_width,
        y(cell.median_ci95->low) - y(cell.median_ci95->high));
  }
  if (!times.empty()) {
    svg += fmt::format(
        "<line class=\"median\" x1=\"0\" x2=\"{}\" y1=\"{:.2f}\" "
        "y2=\"{:.2f}\"/>",
        plot_width, y(cell.kernel.median), y(cell.kernel.median));
  }
  for (std::size_t k = 0; k < times.size(); ++k) {
    const double x = (static_cast<double>(k) + 0.5) /
                     static_cast<double>(times.size()) * plot_width;
    svg +=
        fmt::format(R"(<circle class="run" cx="{:.2f}" cy="{:.2f}" r="2.6"/>)",
                    x, y(times[k]));
  }
  // Each cross 6 wide, centred in the lane.
  for (const double time : left_out_times) {
    svg +=
        fmt::format(R"(<path class="out" d="M{:.1f} {:.1f}l6 6m0 -6l-6 6"/>)",
                    plot_width + lane / 2.0 - 3.0, y(time) - 3.0);
  }
  return svg + "</svg>";
}

// The kernel times of a cell's runs that were left out, where they
// reported one, and how many did not.
struct left_out_runs {
  std::vector<double> times;
  std::size_t without_time = 0;
};

left_out_runs left_out_of(const runs_by_cell& grouped,
                          const cell_summary& cell) {
  left_out_runs out;
  const auto found = grouped.find(cell);
  if (found == grouped.end()) return out;
  for (const run_record* run : found->second.all) {
    if (run->plan.warmup || is_valid_run(*run)) continue;
    if (run->report) {
      out.times.push_back(run->report->timeofday_seconds);
    } else {
      ++out.without_time;
    }
  }
  return out;
}

}  // namespace

std::string strips_html(const sweep_results& results) {
  std::string html =
      "<p class=\"meta\">Each dot is one counted run's kernel time, in the "
      "order the runs were made; the line is the median and the band its 95% "
      "interval. Runs left out of the figures (failed, timed out, or with a "
      "broken report) are crosses at the right.</p>\n<div class=\"strips\">\n";
  const runs_by_cell grouped = group_by_cell(results.outcome.runs);
  for (const cell_summary* shown : shown_cells(results.cells)) {
    const cell_summary& cell = *shown;
    const left_out_runs out = left_out_of(grouped, cell);
    html += fmt::format(
        R"(<div class="strip" data-config="{}" data-program="{}" data-team="{}" data-runs="{}">)",
        escaped_html(cell.config), escaped_html(cell.program), cell.team,
        cell.kernel_times.size());
    html += "<p><strong>" + escaped_html(cell.program) + "</strong> " +
            threads_phrase(cell.team_that_ran());
    if (!cell.config.empty()) html += " · " + escaped_html(cell.config);
    html += "</p>" + strip_svg(cell, out.times);
    html += fmt::format("<p>{} runs, median {}", cell.kernel_times.size(),
                        cell.kernel_times.empty()
                            ? std::string("-")
                            : duration_text(cell.kernel.median));
    if (cell.left_out > 0) {
      html += fmt::format(", <span class=\"bad\">{} left out</span>",
                          cell.left_out);
      if (out.without_time > 0) {
        html += fmt::format(" ({} with no time)", out.without_time);
      }
    }
    html += "</p></div>\n";
  }
  return html + "</div>\n";
}

}  // namespace pi_compare
