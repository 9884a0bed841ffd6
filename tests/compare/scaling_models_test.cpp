// The scaling laws against simulated sweeps whose times follow a known law
// with skewed noise: exact fits without noise, intervals that cover the true
// parameters about 95 % of the time, and a team made off-law flagged.
#include "analysing/scaling_models.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysing/summary.hpp"
#include "model/run.hpp"
#include "stats/scaling_fit.hpp"
#include "support/run_builder.hpp"

namespace {

using pi_compare::growth_scale;
using pi_compare::interval;
using pi_compare::run_record;
using pi_compare::scaling_law_kind;
using pi_compare::scaling_model;
using pi_compare::usl_law;
using pi_compare::weighted_point;

TEST(ScalingFit, UslRecoversItsParametersFromExactSpeedups) {
  const struct {
    usl_law law;
  } cases[] = {{{1.0, 0.03, 0.0008}},
               {{0.98, 0.0, 0.002}},
               {{0.9, 0.05, 0.0}},
               {{1.0, 0.0, 0.0}},
               {{1.02, 0.4, 0.01}}};
  for (const auto& each : cases) {
    std::vector<weighted_point> points;
    for (const double team : {1.0, 2.0, 4.0, 8.0, 15.0}) {
      points.push_back({team, pi_compare::usl_speedup(each.law, team), 1.0});
    }
    const auto fitted = pi_compare::fit_usl(points);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->gamma, each.law.gamma, 1e-7) << each.law.sigma;
    EXPECT_NEAR(fitted->sigma, each.law.sigma, 1e-7) << each.law.sigma;
    EXPECT_NEAR(fitted->kappa, each.law.kappa, 1e-8) << each.law.kappa;
  }
}

// Speedups above the ideal line want a negative sigma: the constraint
// holds it at 0.
TEST(ScalingFit, UslKeepsBothParametersAtOrAboveZero) {
  const std::vector<weighted_point> points = {
      {1.0, 1.0, 1.0}, {2.0, 2.1, 1.0}, {4.0, 4.3, 1.0}, {8.0, 8.9, 1.0}};
  const auto fitted = pi_compare::fit_usl(points);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->sigma, 0.0);
  EXPECT_EQ(fitted->kappa, 0.0);
  EXPECT_FALSE(pi_compare::fit_usl({points.begin(), points.begin() + 3}));
}

TEST(ScalingFit, PeakTeamAndSpeedupFollowTheLaw) {
  EXPECT_DOUBLE_EQ(pi_compare::usl_peak_team({1.0, 0.02, 0.0008}),
                   std::sqrt(0.98 / 0.0008));
  EXPECT_TRUE(std::isinf(pi_compare::usl_peak_team({1.0, 0.02, 0.0})));
  EXPECT_DOUBLE_EQ(pi_compare::usl_peak_speedup({0.9, 0.02, 0.0}), 45.0);
  EXPECT_EQ(pi_compare::usl_peak_team({1.0, 1.5, 0.01}), 1.0);
}

TEST(ScalingFit, LinesRecoverTheirParametersOnBothScales) {
  for (const growth_scale scale :
       {growth_scale::linear, growth_scale::logarithmic}) {
    const pi_compare::line_law law{scale, 21.0, 9.4};
    std::vector<weighted_point> points;
    for (const double team : {1.0, 2.0, 4.0, 8.0, 15.0}) {
      points.push_back({team, pi_compare::line_value(law, team), 2.0});
    }
    const auto fitted = pi_compare::fit_line(points, scale);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(fitted->at_one, 21.0, 1e-9);
    EXPECT_NEAR(fitted->growth, 9.4, 1e-9);
  }
}

// No figure counts as more precise than the median one, relative to its
// scale, and a wider one keeps its own half-width; one that cannot be read
// leaves no weight at all, and a precision of nothing still weighs by the
// floor.
TEST(ScalingFit, PooledWeightsCountNoFigureMorePreciseThanTheTypicalOne) {
  // Relative half-widths 0.01, 0.03 and 0.07: the median is 0.03.
  const std::vector<double> weights = pi_compare::pooled_relative_weights(
      {0.01, 0.3, 0.7}, {1.0, 10.0, 10.0}, 1e-6);
  ASSERT_EQ(weights.size(), 3U);
  EXPECT_NEAR(weights[0], 1.0 / (0.03 * 0.03), 1e-9);
  EXPECT_NEAR(weights[1], 1.0 / (0.3 * 0.3), 1e-9);
  EXPECT_NEAR(weights[2], 1.0 / (0.7 * 0.7), 1e-9);
  EXPECT_EQ(pi_compare::pooled_relative_weights({0.0, 0.0}, {1.0, 2.0}, 0.5),
            (std::vector<double>{4.0, 4.0}));
  const double nan = std::nan("");
  const struct {
    std::vector<double> half_widths;
    std::vector<double> scales;
    double least;
  } unreadable[] = {{{0.1, nan}, {1.0, 1.0}, 1e-6},
                    {{0.1, 0.1}, {1.0, 0.0}, 1e-6},
                    {{0.1, 0.1}, {1.0, 1.0}, 0.0}};
  for (const auto& each : unreadable) {
    EXPECT_EQ(pi_compare::pooled_relative_weights(each.half_widths, each.scales,
                                                  each.least),
              (std::vector<double>{0.0, 0.0}));
  }
}

// Simulated sweeps: the serial kernel, pi_partial_sums following a
// Universal Scalability Law and pi_locked_terms paying a known cost per
// critical entry, every time multiplied by 1 + c (E - ln 2) with E
// exponential: skewed to the right like a timing, with its median exactly on
// the law. Drawn here (not with the standard distributions, whose output
// differs between libraries) so that every machine sees the same runs.
class simulated_sweep {
 public:
  explicit simulated_sweep(std::uint64_t seed) : engine_(seed) {}

  // A team of one 2 % slower than the serial kernel, as the parallel
  // construct costs.
  usl_law law{0.98, 0.02, 0.0008};
  pi_compare::line_law entry{growth_scale::linear, 21.0, 9.4};
  std::vector<int> teams{1, 2, 4, 8, 16};
  int runs_per_cell = 15;
  double serial_seconds = 0.0142;
  double noise = 0.15;
  std::optional<double> serial_noise;  // the serial kernel's, if not noise
  int off_law_team = 0;  // this team's times are 30 % above the law
  bool with_locked_terms = false;

  std::vector<run_record> runs() {
    std::vector<run_record> all;
    for (const int team : teams) {
      const double partial = serial_seconds /
                             pi_compare::usl_speedup(law, team) *
                             (team == off_law_team ? 1.3 : 1.0);
      const double locked = partial + pi_compare::line_value(entry, team) *
                                          pi_compare::terms_per_run * 1e-9;
      for (int k = 0; k < runs_per_cell; ++k) {
        all.push_back(run("pi_serial_plain", team, serial_seconds,
                          serial_noise.value_or(noise)));
        all.push_back(run("pi_partial_sums", team, partial, noise));
        if (with_locked_terms)
          all.push_back(run("pi_locked_terms", team, locked, noise));
      }
    }
    return all;
  }

  std::vector<scaling_model> models() {
    const std::vector<std::string> programs =
        with_locked_terms
            ? std::vector<std::string>{"pi_serial_plain", "pi_partial_sums",
                                       "pi_locked_terms"}
            : std::vector<std::string>{"pi_serial_plain", "pi_partial_sums"};
    pi_compare::summary_settings settings;
    settings.bootstrap.seed = engine_();
    const auto cells = pi_compare::summarize_cells(
        runs(), {""}, pi_compare::planned_cells({""}, programs, teams),
        settings);
    return pi_compare::fit_scaling_models(cells, {""}, settings.bootstrap);
  }

 private:
  double uniform() {  // in [0, 1)
    return static_cast<double>(engine_() >> 11U) * 0x1p-53;
  }

  double noisy(double median, double spread) {
    const double exponential = -std::log(1.0 - uniform());
    return median * (1.0 + spread * (exponential - std::log(2.0)));
  }

  run_record run(const std::string& program, int team, double median,
                 double spread) {
    return pi_test::run_of(program, team).seconds(noisy(median, spread));
  }

  std::mt19937_64 engine_;
};

const scaling_model* find_model(const std::vector<scaling_model>& models,
                                scaling_law_kind kind) {
  for (const scaling_model& model : models) {
    if (model.kind == kind) return &model;
  }
  return nullptr;
}

bool covers(const std::optional<interval>& bounds, double value) {
  return bounds && bounds->low <= value && value <= bounds->high;
}

// 200 seeded sweeps of 15 runs per cell for each law. With 200 repetitions
// the share that covers a true 95 % interval lies within 0.92 to 0.98
// nineteen times in twenty; a percentile bootstrap of medians of 15 runs
// covers a little less than it says, and the constraint kappa >= 0 pulls at
// sigma when kappa is small, so the test accepts 0.88 to 0.99 for every
// parameter. The peak team is judged where the model gives one (kappa's
// interval clear of 0), which for the second law, whose peak lies at 15.7
// threads, is nearly always.
constexpr int repetitions = 200;
constexpr double least_coverage = 0.88;
constexpr double most_coverage = 0.99;

struct coverage_case {
  usl_law law;
  double least_peak_share;  // of sweeps that give a peak
};

// How many of the repetitions' intervals held the true value, by figure.
struct coverage_tally {
  int gamma = 0;
  int sigma = 0;
  int kappa = 0;
  int peaks = 0;  // repetitions that gave a peak
  int peak = 0;
  int uncontended = 0;
  int growth = 0;
  int flagged = 0;  // repetitions with a team flagged
  int linear_kept = 0;

  void add(const simulated_sweep& sweep, const scaling_model& usl,
           const scaling_model& entry) {
    gamma += covers(usl.gamma.ci95, sweep.law.gamma) ? 1 : 0;
    sigma += covers(usl.sigma.ci95, sweep.law.sigma) ? 1 : 0;
    kappa += covers(usl.kappa.ci95, sweep.law.kappa) ? 1 : 0;
    if (usl.peak_team) {
      ++peaks;
      peak += covers(usl.peak_team->ci95, pi_compare::usl_peak_team(sweep.law))
                  ? 1
                  : 0;
    }
    uncontended +=
        covers(entry.uncontended_ns.ci95, sweep.entry.at_one) ? 1 : 0;
    growth += covers(entry.growth_ns.ci95, sweep.entry.growth) ? 1 : 0;
    linear_kept += entry.scale == growth_scale::linear ? 1 : 0;
    flagged += usl.flagged_teams().empty() ? 0 : 1;
  }
};

double share(int count, int of = repetitions) {
  return static_cast<double>(count) / of;
}

TEST(ScalingModels, IntervalsCoverTheTrueParametersAboutNineteenTimesInTwenty) {
  for (const coverage_case& each : {coverage_case{{0.98, 0.02, 0.0008}, 0.0},
                                    coverage_case{{0.98, 0.02, 0.004}, 0.9}}) {
    coverage_tally tally;
    for (int r = 0; r < repetitions; ++r) {
      simulated_sweep sweep(1000 + static_cast<std::uint64_t>(r));
      sweep.law = each.law;
      sweep.with_locked_terms = true;
      const std::vector<scaling_model> models = sweep.models();
      const scaling_model* usl = find_model(models, scaling_law_kind::usl);
      const scaling_model* entry =
          find_model(models, scaling_law_kind::entry_cost);
      ASSERT_NE(usl, nullptr);
      ASSERT_NE(entry, nullptr);
      tally.add(sweep, *usl, *entry);
    }
    const std::string law = testing::PrintToString(each.law.gamma) + ", " +
                            testing::PrintToString(each.law.sigma) + ", " +
                            testing::PrintToString(each.law.kappa);
    std::vector<std::pair<std::string, double>> shares = {
        {"gamma", share(tally.gamma)},
        {"sigma", share(tally.sigma)},
        {"kappa", share(tally.kappa)},
        {"uncontended cost", share(tally.uncontended)},
        {"growth per thread", share(tally.growth)}};
    if (each.least_peak_share > 0.0) {
      EXPECT_GE(share(tally.peaks), each.least_peak_share) << law;
      shares.emplace_back("peak team", share(tally.peak, tally.peaks));
    }
    for (const auto& [name, covered] : shares) {
      EXPECT_GE(covered, least_coverage) << name << " under " << law;
      EXPECT_LE(covered, most_coverage) << name << " under " << law;
    }
    // The law holds at every team: a flag is a false alarm, and rare.
    EXPECT_LE(share(tally.flagged), 0.1) << law;
    // The cost grows linearly; the logarithmic line fits it worse.
    EXPECT_GE(share(tally.linear_kept), 0.9) << law;
  }
}

// Every speedup is over the serial kernel's median, so the serial runs'
// scatter is in gamma's too: with the serial runs ten times as noisy as
// the team's, an interval that left it out would be far too narrow to
// cover the truth. 100 sweeps know a share of 0.95 to within 0.045.
TEST(ScalingModels, GammaCoversTheTruthWhenTheSerialRunsAreTheNoisyOnes) {
  int covered = 0;
  constexpr int sweeps = 100;
  for (int r = 0; r < sweeps; ++r) {
    simulated_sweep sweep(5000 + static_cast<std::uint64_t>(r));
    sweep.noise = 0.02;
    sweep.serial_noise = 0.2;
    const std::vector<scaling_model> models = sweep.models();
    const scaling_model* usl = find_model(models, scaling_law_kind::usl);
    ASSERT_NE(usl, nullptr);
    covered += covers(usl->gamma.ci95, sweep.law.gamma) ? 1 : 0;
  }
  EXPECT_GE(share(covered, sweeps), least_coverage);
  EXPECT_LE(share(covered, sweeps), most_coverage);
}

// The three figures a reader takes together, sigma, kappa and the entry
// cost's growth, under a law with both USL terms at work and 3 % noise, over
// the teams of a 15-core machine: the powers of two with 15 runs a cell, and
// every team from 1 to 15 with 5 runs, where each cell's own interval is too
// rough to weight it by. Three independent 95 % intervals hold the truth
// together 0.95^3 = 0.857 of the time; sigma's and kappa's estimates move
// together, which only raises it. Over 150 sweeps a share of 0.857 is known
// to within 0.03, so each case asks at least 0.80 (two of those below) and
// at most 0.99 (intervals so wide they say nothing). The chi-square test
// rejects the true law at 5 %: at least 0.9 of the sweeps must fit both.
TEST(ScalingModels, SigmaKappaAndGrowthHoldTheTruthTogetherAsThreeIntervalsDo) {
  constexpr int sweeps = 150;
  const std::vector<int> every_team = {1, 2,  3,  4,  5,  6,  7, 8,
                                       9, 10, 11, 12, 13, 14, 15};
  const struct {
    const char* what;
    std::vector<int> teams;
    int runs_per_cell;
  } cases[] = {{"powers of two, 15 runs a cell", {1, 2, 4, 8, 15}, 15},
               {"every team to 15, 5 runs a cell", every_team, 5}};
  for (const auto& each : cases) {
    int together = 0;
    int fitted = 0;
    for (int r = 0; r < sweeps; ++r) {
      simulated_sweep sweep(5000 + static_cast<std::uint64_t>(r));
      sweep.law = {0.98, 0.05, 0.002};
      sweep.entry = {growth_scale::linear, 8.0, 9.0};
      sweep.noise = 0.03;
      sweep.teams = each.teams;
      sweep.runs_per_cell = each.runs_per_cell;
      sweep.with_locked_terms = true;
      const std::vector<scaling_model> models = sweep.models();
      const scaling_model* usl = find_model(models, scaling_law_kind::usl);
      const scaling_model* entry =
          find_model(models, scaling_law_kind::entry_cost);
      ASSERT_NE(usl, nullptr) << each.what;
      ASSERT_NE(entry, nullptr) << each.what;
      fitted += usl->fits && entry->fits ? 1 : 0;
      together += covers(usl->sigma.ci95, sweep.law.sigma) &&
                          covers(usl->kappa.ci95, sweep.law.kappa) &&
                          covers(entry->growth_ns.ci95, sweep.entry.growth)
                      ? 1
                      : 0;
    }
    EXPECT_GE(share(together, sweeps), 0.80) << each.what;
    EXPECT_LE(share(together, sweeps), 0.99) << each.what;
    EXPECT_GE(share(fitted, sweeps), 0.90) << each.what;
  }
}

TEST(ScalingModels, ATeamOffTheLawIsFlaggedAndNoOther) {
  simulated_sweep sweep(7);
  sweep.off_law_team = 8;
  const std::vector<scaling_model> models = sweep.models();
  ASSERT_EQ(models.size(), 1U);
  EXPECT_EQ(models.front().flagged_teams(), std::vector<int>{8});
  EXPECT_FALSE(models.front().fits);
  EXPECT_LT(models.front().fit_p_value, 0.05);
  EXPECT_EQ(models.front().dispersion_scale, 1.0);
}

TEST(ScalingModels, NoPeakWithinTheModelWhenCoherencyCostsNothing) {
  int without_peak = 0;
  for (int r = 0; r < 20; ++r) {
    simulated_sweep sweep(500 + static_cast<std::uint64_t>(r));
    sweep.law = {0.98, 0.03, 0.0};
    const std::vector<scaling_model> models = sweep.models();
    ASSERT_EQ(models.size(), 1U);
    without_peak += models.front().peak_within_model ? 0 : 1;
    EXPECT_EQ(models.front().peak_within_model,
              models.front().peak_team.has_value());
  }
  EXPECT_GE(without_peak, 18);
}

TEST(ScalingModels, TheCostLineTakesTheScaleThatFitsBetter) {
  simulated_sweep sweep(11);
  sweep.with_locked_terms = true;
  sweep.entry = {growth_scale::logarithmic, 30.0, 60.0};
  const std::vector<scaling_model> models = sweep.models();
  const scaling_model* entry = find_model(models, scaling_law_kind::entry_cost);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->scale, growth_scale::logarithmic);
  EXPECT_LT(entry->weighted_ssr_log, entry->weighted_ssr_linear);
  EXPECT_TRUE(covers(entry->growth_ns.ci95, 60.0));
}

TEST(ScalingModels, TooFewTeamsGiveNoModel) {
  simulated_sweep sweep(3);
  sweep.teams = {1, 2, 4};
  sweep.with_locked_terms = true;
  const std::vector<scaling_model> models = sweep.models();
  ASSERT_EQ(models.size(), 1U);
  EXPECT_EQ(models.front().kind, scaling_law_kind::entry_cost);
}

}  // namespace
