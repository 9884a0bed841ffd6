// Everything a sweep leaves behind, as every output reads it: its cells,
// the runs that broke what every run must show, the scaling laws fitted to
// its figures, and its cells beside a saved sweep's.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/cell.hpp"
#include "model/sweep.hpp"
#include "stats/intervals.hpp"
#include "stats/scaling_fit.hpp"

namespace pi_compare {

// Every check each run (or each group of runs) is held to, by the name a
// violation carries.
inline const std::vector<std::string> invariant_names{
    "finished-in-time",   "exit-status",
    "well-formed-report", "greeting-per-thread",
    "within-1e-12-of-pi", "serial-value-fixed",
    "team-of-one-serial", "two-thread-partial-sums-steady",
    "placed-as-asked",    "critical-entries"};

struct violation {
  std::string invariant;  // a short name, stable for scripts
  std::size_t run = 0;    // index into the sweep's records
  std::string detail;
};

// How one check went over a sweep: the runs it applied to (those where it
// could be checked at all), the runs that broke it, and why it applied to
// none, when it did not. A check that applied to no run neither held nor
// failed.
struct check_tally {
  std::string invariant;
  std::size_t applied = 0;
  std::size_t failed = 0;
  std::string unchecked_reason;  // "" when it applied to a run

  [[nodiscard]] bool made() const { return applied > 0; }
};

// How far every cell moved alike between a baseline and the sweep beside
// it: the median over cells of their log ratios, as a ratio, with its
// bootstrap interval over cells and runs. Taken over the cells of the
// programs that are the very same files on both sides when there are such
// cells, since only the machine can have moved those; else over every cell.
struct machine_drift {
  std::size_t cells = 0;              // the cells it was taken over
  bool from_identical_files = false;  // only the same files' cells
  double shift = 1.0;                 // new over old
  std::optional<interval> ci95;       // only for a shift beyond the threshold
  // How far the cells' log ratios scatter about the shift beyond what their
  // runs show: a standard deviation, 0 when the runs explain it all. Two
  // sweeps of one build, one after the other, differ so (a placement, a
  // frequency, memory), and every cell is judged with it.
  double cell_scatter = 0.0;
  // Its degrees of freedom: an estimate from a few cells is itself unsure,
  // so a cell is judged with Student's t of these, not a normal.
  std::size_t cell_scatter_freedom = 0;
  // Beyond the threshold and not turned off: every cell is then judged
  // against this shift, not against 1.
  bool corrected = false;
  // Why a shift beyond the threshold was left in, or "".
  std::string not_corrected;
  // Left in because the two sweeps were set up apart: then a setting, not
  // the machine, may be what moved every cell.
  bool set_up_apart = false;
  // Left in because the sweeps ran on different nodes: a correction is for
  // one machine across time, and another node's speed is the finding.
  bool other_nodes = false;
  // Each program whose every compared build is the same file on both
  // sides, with its own shift.
  std::map<std::string, double> identical_programs;
};

// Whether a shift (new over old) moved more than the threshold either way:
// the one test of whether the drift is said and corrected for.
inline bool shift_beyond(double shift, double threshold) {
  return shift > 1.0 + threshold || shift < 1.0 - threshold;
}

struct baseline_comparison {
  std::map<cell_key, cell_comparison> cells;  // the cells both sweeps have
  std::optional<machine_drift> drift;         // none with no cell in common
  std::vector<cell_key> new_only;
  std::vector<cell_key> baseline_only;
  // How many cells, of this comparison and any decided with it, the
  // sweep-wide decision adjusted for.
  std::size_t family_cells = 0;

  // Whether the sweep-wide decision names a cell (exit status 3).
  [[nodiscard]] bool any_slower() const;
};

// How a sweep was set up, beyond its plan: whatever could move its times,
// the load average at its start included. The date is left out: it differs
// between any two sweeps and moves nothing by itself.
struct sweep_setup {
  machine_info machine;
  std::vector<std::pair<std::string, std::string>> env;  // --env
  int warmup = 0;
  std::string tool_version;
  std::string placement;
  std::string label;
};

// A sweep beside a saved one (--baseline): the saved sweep's file and
// label, the other sweep's label, the threshold (a fraction), how the two were
// set up apart, and the comparison of their cells.
struct baseline_report {
  std::string file;
  std::string label;
  std::string current_label;  // the sweep set beside it
  double threshold = 0.0;
  std::vector<std::string> differences;
  baseline_comparison comparison;
};

// A scaling law fitted to one program's figures over the team sizes of one
// configuration: its parameters with their 95 % intervals, its curve with
// its band, and the teams whose measurement leaves the band.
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
  // The chi-square test of the law on its weighted residuals (p-value
  // below): a law it rejects describes nothing, and its figures are not
  // findings.
  int degrees_of_freedom = 0;
  bool fits = true;

  // The Universal Scalability Law: the speedup of a team of one,
  // contention and coherency, and the peak they put the speedup at. No peak
  // within the model when the peak team's interval has no upper end, as
  // when kappa's reaches 0 with sigma below 1.
  estimate gamma;
  estimate sigma;
  estimate kappa;
  bool peak_within_model = false;
  bool peak_within_teams = false;  // the peak team's interval lies among them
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
  // Each line's test, for the choice between them.
  double fit_p_value_linear = 1.0;
  double fit_p_value_log = 1.0;
  // Every team's speedup interval lies below 1.
  bool slower_than_serial_everywhere = false;

  double weighted_ssr = 0.0;  // of the law kept
  double fit_p_value = 1.0;   // of the law kept, on degrees_of_freedom
  // The factor the intervals were widened by, where the residuals spread
  // more than the points' own intervals say.
  double dispersion_scale = 1.0;
  std::string criterion;  // how the law was fitted and chosen, in words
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

// Everything a sweep leaves behind, filled in as far as pi_compare got.
struct sweep_results {
  sweep_context context;
  sweep_outcome outcome;
  std::vector<cell_summary> cells;
  std::vector<violation> violations;
  std::vector<check_tally> checks;  // one per invariant_names, in its order
  std::string label;                // --label, or the host name
  // --baseline's one, or report --reference's, one per later sweep.
  std::vector<baseline_report> baselines;
  bool merged = false;
  // How pi_compare was called: "pi_compare" and every argument as given.
  std::vector<std::string> command_line;
  // The saved sweeps `pi_compare report` shows together, each as "LABEL
  // (seed N)", in file order.
  std::vector<std::string> sources;
  // Every program whose figures a scaling law can describe, per
  // configuration.
  std::vector<scaling_model> models;
};

}  // namespace pi_compare
