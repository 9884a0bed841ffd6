// A scaling law fitted to one program's figures over the team sizes of one
// configuration: its parameters with their 95 % intervals, its curve with
// its band, and the teams whose measurement leaves the band.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stats/intervals.hpp"
#include "stats/scaling_fit.hpp"

namespace pi_compare {

enum class scaling_law_kind {
  usl,         // the Universal Scalability Law, fitted to the speedups
  entry_cost,  // a line, fitted to the cost of one critical entry
};

struct estimate {
  double value = 0.0;
  std::optional<interval> ci95;  // from the bootstrap over the raw runs
};

// A measured team: the cell's figure beside the law's.
struct model_point {
  int team = 1;  // the team that ran
  double measured = 0.0;
  std::optional<interval> measured_ci95;
  double fitted = 0.0;
  std::optional<interval> band_ci95;  // the law's value over the resamples
  double residual = 0.0;              // measured - fitted
  // The measured interval and the band do not overlap: something other
  // than the law acts at this team.
  bool outside_band = false;
};

// The law between and beyond the measured teams, for the plot.
struct curve_point {
  double team = 1.0;
  double fitted = 0.0;
  std::optional<interval> band_ci95;
};

struct scaling_model {
  std::string config;  // the configuration's label
  std::string program;
  scaling_law_kind kind = scaling_law_kind::usl;

  // The Universal Scalability Law: the speedup of a team of one,
  // contention and coherency, and the peak they put the speedup at. No peak
  // within the model when the peak team's interval has no upper end, as
  // when kappa's reaches 0 with sigma below 1.
  estimate gamma;
  estimate sigma;
  estimate kappa;
  bool peak_within_model = false;
  std::optional<estimate> peak_team;
  std::optional<estimate> peak_speedup;
  // Without a peak: the team below which the resamples put none (the 2.5th
  // percentile of their peak teams).
  std::optional<double> no_peak_below;

  // The cost of one critical entry: with a team of one, and what each added
  // thread (linear) or each doubling of the team (logarithmic) adds.
  growth_scale scale = growth_scale::linear;
  estimate uncontended_ns;
  estimate growth_ns;
  double weighted_ssr_linear = 0.0;
  double weighted_ssr_log = 0.0;
  // Every team's speedup interval lies below 1.
  bool slower_than_serial_everywhere = false;

  double weighted_ssr = 0.0;  // of the law kept
  std::string criterion;      // how the law was fitted and chosen, in words
  std::vector<model_point> points;
  std::vector<curve_point> curve;

  [[nodiscard]] std::vector<int> flagged_teams() const {
    std::vector<int> teams;
    for (const model_point& point : points) {
      if (point.outside_band) teams.push_back(point.team);
    }
    return teams;
  }
};

}  // namespace pi_compare
