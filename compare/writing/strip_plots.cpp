// Drawing each cell's runs as a strip of dots for the page.
#include "writing/strip_plots.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/printable_text.hpp"
#include "model/cell.hpp"
#include "writing/figure_text.hpp"
#include "writing/presentation.hpp"
#include "writing/table.hpp"

namespace pi_compare {
namespace {

// Two to six round times across [low, high]: steps of 1, 2 or 5 times a
// power of ten, the first no shorter than a 5.5th of the range. The next
// nice step is at most 2.5 times the last, so the step chosen is under
// half the range and two ticks always fit.
std::vector<double> ticks_across(double low, double high) {
  const double rough = (high - low) / 5.5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {2.0, 5.0, 10.0}) {
    if (step >= rough) break;
    step = power * factor;
  }
  // Each a whole number of steps, so that no sum's rounding drifts.
  std::vector<double> ticks;
  for (double steps = std::ceil(low / step); steps * step <= high; ++steps) {
    ticks.push_back(steps * step);
  }
  return ticks;
}

// What one strip shows: dots in order, a line at the median over its
// interval's band, and crosses in a lane of their own at the right.
struct strip_dot {
  double time = 0.0;
  const char* kind = "run";  // the style: "run", or "slower" or "faster"
  std::string name;          // escaped, said on hovering; "" for none
};
struct strip_figure {
  std::string title;  // escaped
  std::vector<strip_dot> dots;
  std::optional<double> median;
  std::optional<interval> band;
  std::vector<double> crosses;
};

// The dots in order at their times, the median as a line over its band;
// crosses in the lane at the right. The scale at the left labels a few
// round times with their unit.
std::string strip_svg(const strip_figure& figure) {
  constexpr double width = 200.0;
  constexpr double height = 100.0;
  constexpr double scale_width = 56.0;  // room for "14.5 ms"
  constexpr double lane = 20.0;
  constexpr double edge = 6.0;  // so that the top and bottom labels fit
  const std::vector<strip_dot>& dots = figure.dots;
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  const auto widen = [&](double from, double to) {
    low = std::min(low, from);
    high = std::max(high, to);
  };
  for (const strip_dot& dot : dots) widen(dot.time, dot.time);
  for (const double t : figure.crosses) widen(t, t);
  if (figure.band) widen(figure.band->low, figure.band->high);
  if (!(high > low)) low = high = dots.empty() ? 1.0 : dots.front().time;
  // At least 4 % of the largest time across, so that the ticks' three
  // significant digits tell them apart.
  const double least = std::max(high, 1e-9) * 0.04;
  if (high - low < least) {
    const double middle = (high + low) / 2.0;
    low = middle - least / 2.0;
    high = middle + least / 2.0;
  }
  const double margin = (high - low) * 0.08;
  low = std::max(0.0, low - margin);
  high += margin;
  const auto y = [&](double t) {
    return edge + (high - t) / (high - low) * (height - 2.0 * edge);
  };
  const double plot_left = scale_width;
  const double plot_width = width - lane - plot_left;
  std::string svg =
      fmt::format(R"(<svg viewBox="0 0 {} {}" role="img"><title>{}</title>)",
                  width, height, figure.title);
  svg += fmt::format(
      R"(<g class="scale"><line x1="{0}" x2="{0}" y1="{1}" y2="{2}"/>)",
      plot_left, edge, height - edge);
  for (const double tick : ticks_across(low, high)) {
    svg += fmt::format(
        R"(<line x1="{0}" x2="{1}" y1="{2:.2f}" y2="{2:.2f}"/>)"
        R"(<text class="tick" x="{3}" y="{2:.2f}" data-value="{4}">{5}</text>)",
        plot_left - 3.0, plot_left, y(tick), plot_left - 5.0, exact_text(tick),
        duration_text(tick));
  }
  svg += "</g>";
  if (figure.band) {
    svg += fmt::format(
        "<rect class=\"ci\" x=\"{}\" y=\"{:.2f}\" width=\"{}\" "
        "height=\"{:.2f}\"/>",
        plot_left, y(figure.band->high), plot_width,
        y(figure.band->low) - y(figure.band->high));
  }
  if (figure.median) {
    svg += fmt::format(
        "<line class=\"median\" x1=\"{}\" x2=\"{}\" y1=\"{:.2f}\" "
        "y2=\"{:.2f}\"/>",
        plot_left, plot_left + plot_width, y(*figure.median),
        y(*figure.median));
  }
  for (std::size_t k = 0; k < dots.size(); ++k) {
    const double x = plot_left + (static_cast<double>(k) + 0.5) /
                                     static_cast<double>(dots.size()) *
                                     plot_width;
    const std::string circle =
        fmt::format(R"(<circle class="{}" cx="{:.2f}" cy="{:.2f}" r="2.6")",
                    dots[k].kind, x, y(dots[k].time));
    svg += dots[k].name.empty()
               ? circle + "/>"
               : circle + "><title>" + dots[k].name + "</title></circle>";
  }
  // Each cross 6 wide, centred in the lane.
  for (const double time : figure.crosses) {
    svg +=
        fmt::format(R"(<path class="out" d="M{:.1f} {:.1f}l6 6m0 -6l-6 6"/>)",
                    width - lane / 2.0 - 3.0, y(time) - 3.0);
  }
  return svg + "</svg>";
}

// One cell's runs in order: a dot per valid run at its time, the median
// over its interval's band; runs left out as crosses (at their time when
// they reported one).
std::string strip_svg(const cell_summary& cell,
                      const std::vector<double>& left_out_times) {
  strip_figure figure{
      fmt::format("{} of {}: kernel time by run order",
                  count_phrase(cell.kernel_times.size(), "run"),
                  cell_words(escaped_html(cell.program), cell.team_that_ran())),
      {},
      std::nullopt,
      cell.median_ci95,
      left_out_times};
  for (const double time : cell.kernel_times)
    figure.dots.push_back({time, "run", ""});
  if (!cell.kernel_times.empty()) figure.median = cell.kernel.median;
  return strip_svg(figure);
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
      "interval, against the kernel time at the left. Runs left out of the "
      "figures (failed, timed out, or with a broken report) are crosses at "
      "the right.</p>\n<div class=\"strips\">\n";
  const runs_by_cell grouped = group_by_cell(results.outcome.runs);
  for (const cell_summary& cell : results.cells) {
    const left_out_runs out = left_out_of(grouped, cell);
    html += fmt::format(
        R"(<div class="strip" data-config="{}" data-program="{}" data-team="{}" data-runs="{}">)",
        escaped_html(cell.config), escaped_html(cell.program), cell.team,
        cell.kernel_times.size());
    html += "<p><strong>" + escaped_html(cell.program) + "</strong>";
    if (uses_openmp(cell.program)) {
      html += " " + threads_phrase(cell.team_that_ran());
    }
    if (!cell.config.empty()) html += " · " + escaped_html(cell.config);
    html += "</p>" + strip_svg(cell, out.times);
    html += fmt::format(
        "<p>{}, median {}", count_phrase(cell.kernel_times.size(), "run"),
        cell.kernel_times.empty() ? std::string("-")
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

namespace {

const char* dot_kind(const node_spread_row& row, const std::string& sweep) {
  const auto among = [&](const std::vector<std::string>& named) {
    return std::find(named.begin(), named.end(), sweep) != named.end();
  };
  if (among(row.slower)) return "slower";
  return among(row.faster) ? "faster" : "run";
}

}  // namespace

std::string node_strips_html(const std::vector<node_spread_row>& rows) {
  std::string html =
      "<p class=\"meta\">Each dot is one sweep's median kernel time, in the "
      "sweeps' order (a dot's sweep is named on hovering), and the line is "
      "the median of the medians. The sweeps whose cell is slower than the "
      "reference's are dots in red, those faster in the text's colour.</p>\n"
      "<div class=\"strips\">\n";
  for (const node_spread_row& row : rows) {
    strip_figure figure{
        fmt::format("{} of {}: each sweep's median kernel time",
                    count_phrase(row.medians.size(), "sweep"),
                    cell_words(escaped_html(row.program), row.team)),
        {},
        std::nullopt,
        std::nullopt,
        {}};
    for (const auto& [sweep, median] : row.medians) {
      figure.dots.push_back(
          {median, dot_kind(row, sweep), escaped_html(sweep)});
    }
    if (!row.medians.empty()) figure.median = row.median_of_medians();
    html += fmt::format(
        R"(<div class="strip" data-program="{}" data-team="{}" data-sweeps="{}">)",
        escaped_html(row.program), row.team, row.medians.size());
    html += "<p><strong>" + escaped_html(row.program) + "</strong>";
    if (uses_openmp(row.program)) html += " " + threads_phrase(row.team);
    html += "</p>" + strip_svg(figure);
    html += fmt::format("<p>{}, median of medians {}",
                        count_phrase(row.medians.size(), "sweep"),
                        row.medians.empty()
                            ? std::string("-")
                            : duration_text(row.median_of_medians()));
    const std::string differing = differing_sweeps_text(row);
    if (!differing.empty()) {
      html += "; <span class=\"bad\">" + escaped_html(differing) + "</span>";
    }
    html += "</p></div>\n";
  }
  return html + "</div>\n";
}

}  // namespace pi_compare
