// Putting a scaling law into words, as far as its fit test allows.
#include "writing/law_text.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

#include "stats/chi_square.hpp"
#include "writing/figure_text.hpp"

namespace pi_compare {
namespace {

// Three significant figures, the precision the intervals allow at best.
std::string figure(double value) { return fmt::format("{:#.3g}", value); }

// "0.004 (0.002–0.006)", or the value alone without an interval.
std::string with_interval(const estimate& value, figure_format format) {
  return figure_with_interval(value.value, value.ci95, "", false, format);
}

// "1 thread", "2 and 8 threads", "2, 4 and 8 threads".
std::string teams_text(const std::vector<int>& teams) {
  if (teams.size() == 1) return threads_phrase(teams.front());
  return fmt::format("{} and {} threads",
                     fmt::join(teams.begin(), teams.end() - 1, ", "),
                     teams.back());
}

std::string flags_text(const scaling_model& model) {
  const std::vector<int> teams = model.flagged_teams();
  if (teams.empty()) return "";
  return "; off the law at " + teams_text(teams) +
         " (the measured interval lies outside the law's 95% band): "
         "something other than the law acts there";
}

// "σ = 0.0132 (0.00811–0.0187)", or one-sided when the interval reaches the
// parameter's bound: "σ < 0.00180" (an estimate at 0 is not exactly 0).
std::string parameter_text(const std::string& symbol, const estimate& value) {
  if (value.ci95 && value.ci95->low <= 0.0) {
    return symbol + " < " + figure(value.ci95->high);
  }
  return symbol + " = " + with_interval(value, figure);
}

// The measured teams' span: "1–15 threads".
std::string measured_teams(const scaling_model& model) {
  if (model.points.empty()) return "the measured threads";
  return fmt::format("{}–{} threads", model.points.front().team,
                     model.points.back().team);
}

std::string usl_reading(const scaling_model& model) {
  if (!model.fits) {
    return "the USL does not fit these points (" +
           p_value_text(model.fit_p_value) + ")";
  }
  std::string text = "the USL fits (" + p_value_text(model.fit_p_value) +
                     "): one thread at " + with_interval(model.gamma, figure) +
                     " of the serial speed, contention " +
                     parameter_text("σ", model.sigma) + ", coherency " +
                     parameter_text("κ", model.kappa);
  if (model.peak_within_teams && model.peak_team && model.peak_speedup) {
    // A peak whose speedup may be 1 is no peak the points show.
    const auto& peak = model.peak_speedup->ci95;
    if (peak && peak->low <= 1.0) {
      text += ", no peak shown: the law's highest speedup, " +
              with_interval(*model.peak_speedup, figure) + ", may be 1";
    } else {
      text += ", peak speedup " + with_interval(*model.peak_speedup, figure) +
              " at " + with_interval(*model.peak_team, figure) + " threads";
    }
  } else {
    text += ", no peak within " + measured_teams(model);
  }
  return text;
}

// The other line than the one kept, and its test.
growth_scale other_scale(growth_scale scale) {
  return scale == growth_scale::linear ? growth_scale::logarithmic
                                       : growth_scale::linear;
}

double p_of(const scaling_model& model, growth_scale scale) {
  return scale == growth_scale::linear ? model.fit_p_value_linear
                                       : model.fit_p_value_log;
}

// The growth of the line kept, with both lines' tests: one line is said to
// fit better only when the other's test rejects it, since two lines of two
// parameters each that both fit differ by chance alone.
std::string entry_cost_reading(const scaling_model& model) {
  std::string text = model.slower_than_serial_everywhere
                         ? "slower than serial at every team size; "
                         : "";
  const growth_scale other = other_scale(model.scale);
  const std::string kept_name = growth_scale_name(model.scale);
  const std::string other_name = growth_scale_name(other);
  const bool other_fits = !(p_of(model, other) < fit_test::rejection_level);
  if (!model.fits) {
    return text + "a line in " + kept_name +
           " does not fit the cost of one critical entry (" +
           p_value_text(model.fit_p_value) + "), nor one in " + other_name +
           " (" + p_value_text(p_of(model, other)) + ")";
  }
  // A growth whose interval holds 0 shows no growth, whatever its sign.
  const auto& growth = model.growth_ns.ci95;
  const bool flat = growth && growth->low <= 0.0 && growth->high >= 0.0;
  const std::string step = model.scale == growth_scale::linear
                               ? "each extra thread"
                               : "each doubling of the team";
  text += flat ? "no growth with the team shown in the cost of one critical "
                 "entry: " +
                     with_interval(model.growth_ns, fixed<1>) + " ns for " +
                     step + ", an interval that holds 0"
               : step + " adds " + with_interval(model.growth_ns, fixed<1>) +
                     " ns to every critical entry";
  text +=
      " (a line in " + kept_name + " fits, " + p_value_text(model.fit_p_value);
  text += other_fits ? "; so does one in " + other_name + ", " +
                           p_value_text(p_of(model, other)) +
                           ": these teams do not tell the two apart)"
                     : "; one in " + other_name + " does not, " +
                           p_value_text(p_of(model, other)) + ")";
  return text;
}

}  // namespace

std::string law_text(const scaling_model& model) {
  return (model.kind == scaling_law_kind::usl ? usl_reading(model)
                                              : entry_cost_reading(model)) +
         flags_text(model);
}

}  // namespace pi_compare
