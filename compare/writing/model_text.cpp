// Putting a fitted scaling law into words.
#include "writing/model_text.hpp"

#include <fmt/format.h>

#include <cmath>

#include "base/printable_text.hpp"
#include "writing/figure_text.hpp"

namespace pi_compare {
namespace {

// Three significant figures, the precision the intervals allow at best.
std::string figure(double value) { return fmt::format("{:#.3g}", value); }

// Nanoseconds get one fixed decimal, where the other parameters get three significant figures
// through figure.
std::string ns(double value) { return fmt::format("{:.1f}", value); }

// "0.004 (0.002–0.006)", or the value alone without an interval.
std::string with_interval(const estimate& value, figure_format format) {
  return figure_with_interval(value.value, value.ci95, "", false, format);
}

// The last separator is " and ", the earlier ones commas: for 2, 4 and 8, k = 1 adds ", " and k =
// 2 adds " and ", giving "2, 4 and 8 threads". The singular is for a lone team of 1 only, so a
// lone 2 reads "2 threads".
std::string teams_text(const std::vector<int>& teams) {
  std::string text;
  for (std::size_t k = 0; k < teams.size(); ++k) {
    if (k > 0) text += k + 1 == teams.size() ? " and " : ", ";
    text += std::to_string(teams[k]);
  }
  return text +
         (teams.size() == 1 && teams.front() == 1 ? " thread" : " threads");
}

// Brings its own leading semicolon and is empty when no team is flagged, so model_readings can
// append it without a test.
std::string flags_text(const scaling_model& model) {
  const std::vector<int> teams = model.flagged_teams();
  if (teams.empty()) return "";
  return "; off the law at " + teams_text(teams) +
         " (the measured interval lies outside the law's 95 % band): "
         "something other than the law acts there";
}

std::string usl_reading(const scaling_model& model) {
  std::string text = "one thread at " + with_interval(model.gamma, figure) +
                     " of the serial speed, contention σ = " +
                     with_interval(model.sigma, figure) +
                     ", coherency κ = " + with_interval(model.kappa, figure);
  // The flag and both optionals must hold before either is dereferenced. Failing that, a known
  // bound below which there is no peak is given, and with neither the text claims only that the
  // model shows none.
  if (model.peak_within_model && model.peak_team && model.peak_speedup) {
    text += ", peak speedup " + with_interval(*model.peak_speedup, figure) +
            " at " + with_interval(*model.peak_team, figure) + " threads";
  } else if (model.no_peak_below) {
    text += fmt::format(", no peak below {:.0f} threads", *model.no_peak_below);
  } else {
    text += ", no peak within the model";
  }
  return text;
}

// The wording of the growth follows the scale of the line kept: per extra thread when it is linear
// in T, per doubling when it is linear in log2 T, since one step of log2 T is a doubling.
std::string entry_cost_reading(const scaling_model& model) {
  std::string text = model.slower_than_serial_everywhere
                         ? "slower than serial at every team size; "
                         : "";
  text += "one critical entry costs " +
          with_interval(model.uncontended_ns, ns) + " ns uncontended, and " +
          (model.scale == growth_scale::linear
               ? "each extra thread adds "
               : "each doubling of the team adds ") +
          with_interval(model.growth_ns, ns) + " ns to every entry";
  // weighted_ssr belongs to the line kept, so the figure set against it has to be the other
  // scale's. With the linear scale kept this reads "a line in T fits better: ... against ... in
  // log2 T", the last figure being weighted_ssr_log.
  text += fmt::format(
      " (a line in {} fits better: weighted squared residuals {} against {} "
      "in {})",
      model.scale == growth_scale::linear ? "T" : "log2 T",
      figure(model.weighted_ssr),
      figure(model.scale == growth_scale::linear ? model.weighted_ssr_log
                                                 : model.weighted_ssr_linear),
      model.scale == growth_scale::linear ? "log2 T" : "T");
  return text;
}

}  // namespace

// Each line is built in a fixed order: program, configuration if asked, the law's reading, then
// the teams off the law and the full stop. The readings therefore carry no full stop of their own.
std::vector<std::string> model_readings(
    const std::vector<scaling_model>& models, bool with_config) {
  std::vector<std::string> lines;
  for (const scaling_model& model : models) {
    // Program and configuration names are made printable here, before they join text meant for
    // display.
    std::string line = printable(model.program);
    if (with_config) line += " (" + printable(model.config) + ")";
    line += ": ";
    line += model.kind == scaling_law_kind::usl ? usl_reading(model)
                                                : entry_cost_reading(model);
    lines.push_back(line + flags_text(model) + ".");
  }
  return lines;
}

}  // namespace pi_compare
