// Putting the summary's figures into words.
#include "writing/presentation.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "analysing/summary.hpp"
#include "base/printable_text.hpp"
#include "model/run.hpp"
#include "writing/checks_text.hpp"
#include "writing/drift_text.hpp"
#include "writing/figure_text.hpp"
#include "writing/law_text.hpp"
#include "writing/node_spread.hpp"
#include "writing/run_conditions_text.hpp"
#include "writing/table.hpp"

namespace pi_compare {
namespace {

// Each program's scaling law in one line of words, every figure with its
// 95 % interval; the configuration named when there are several.
// Of many sweeps merged, the reference's alone: the rest are in the JSON.
void laws(const sweep_results& results, std::vector<verdict_line>& lines) {
  const bool with_config = several_configurations(results.cells);
  const bool many = merges_many_sweeps(results);
  for (const scaling_model& model : results.models) {
    if (many && model.config != results.cells.front().config) continue;
    std::string line = printable(model.program);
    if (with_config) line += " (" + printable(model.config) + ")";
    line += ": ";
    lines.push_back(verdict_line().words(line + law_text(model) + "."));
  }
}

// The reference configuration's cells of one program that have a figure,
// by the team that ran.
std::vector<const cell_summary*> cells_of(
    const sweep_results& results, const std::string& program,
    std::optional<double> cell_summary::*figure) {
  std::vector<const cell_summary*> found;
  for (const cell_summary& cell : results.cells) {
    if (cell.config == results.cells.front().config &&
        cell.program == program && cell.kernel.count > 0 &&
        (cell.*figure).has_value()) {
      found.push_back(&cell);
    }
  }
  std::sort(found.begin(), found.end(), [](const auto* a, const auto* b) {
    return a->team_that_ran() < b->team_that_ran();
  });
  return found;
}

// How many times slower than serial a speedup below 1 means, with its
// interval turned round: "15.1× (14.3–16.0)", to which the caller adds
// the direction.
std::string slowdown_text(double speedup,
                          const std::optional<interval>& bounds) {
  std::optional<interval> turned;
  if (bounds && bounds->low > 0.0) {
    turned = interval{1.0 / bounds->high, 1.0 / bounds->low};
  }
  return figure_with_interval(1.0 / speedup, turned, "×");
}

// A speedup as the verdict says it: the figure, then its direction. An
// interval that holds 1 shows no direction, whichever side the median is.
struct speed_phrase {
  std::string figure;
  std::string direction;  // after the figure: " faster", or none shown
};

speed_phrase speed_words(const cell_summary& cell) {
  const std::optional<interval>& bounds = cell.speedup_ci95;
  if (bounds && bounds->low <= 1.0 && bounds->high >= 1.0) {
    return {figure_with_interval(*cell.speedup, bounds, "×"),
            ", neither faster nor slower"};
  }
  if (*cell.speedup >= 1.0) {
    return {figure_with_interval(*cell.speedup, bounds, "×"), " faster"};
  }
  return {slowdown_text(*cell.speedup, bounds), " slower"};
}

void partial_sums(const sweep_results& results,
                  std::vector<verdict_line>& lines) {
  const auto cells =
      cells_of(results, "pi_partial_sums", &cell_summary::speedup);
  if (cells.empty()) return;
  const cell_summary& largest = *cells.back();
  const speed_phrase speed = speed_words(largest);
  lines.push_back(verdict_line()
                      .words("pi_partial_sums with " +
                             threads_phrase(largest.team_that_ran()) + ": ")
                      .figure(speed.figure)
                      .words(speed.direction + " than serial, efficiency ")
                      .figure(figure_with_interval(
                          *largest.efficiency, largest.efficiency_ci95, "")));
}

// A critical entry's cost as far as its interval shows one: the cost is a
// difference of two medians, so on noise it can come out at or below zero,
// which no lock costs.
void entry_cost_words(const cell_summary& cell, verdict_line& line) {
  const double cost = *cell.lock_cost_ns;
  const std::optional<interval>& bounds = cell.lock_cost_ci95;
  const bool shown = bounds ? bounds->low > 0.0 : cost > 0.0;
  if (shown) {
    line.figure(figure_with_interval(cost, bounds, " ns"));
  } else if (bounds && bounds->high > 0.0) {
    line.words("at most ").figure(significant(bounds->high) + " ns");
  } else {
    line.words("no measurable time");
  }
}

void locked_terms(const sweep_results& results,
                  std::vector<verdict_line>& lines) {
  const auto timed =
      cells_of(results, "pi_locked_terms", &cell_summary::speedup);
  if (!timed.empty()) {
    verdict_line line;
    const speed_phrase fewest = speed_words(*timed.front());
    line.words("pi_locked_terms with " +
               threads_phrase(timed.front()->team_that_ran()) + ": ")
        .figure(fewest.figure)
        .words(fewest.direction + " than serial");
    if (timed.size() > 1) {
      const speed_phrase most = speed_words(*timed.back());
      line.words(", with " + threads_phrase(timed.back()->team_that_ran()) +
                 ": ")
          .figure(most.figure)
          .words(most.direction);
    }
    lines.push_back(line);
  }
  const auto costed =
      cells_of(results, "pi_locked_terms", &cell_summary::lock_cost_ns);
  if (costed.empty()) return;
  const cell_summary& fewest = *costed.front();
  verdict_line line;
  line.words("one critical entry costs ");
  entry_cost_words(fewest, line);
  line.words(fewest.team_that_ran() == 1
                 ? " alone"
                 : " among " + threads_phrase(fewest.team_that_ran()));
  if (costed.size() > 1) {
    const cell_summary& most = *costed.back();
    line.words(" and ");
    entry_cost_words(most, line);
    line.words(" among " + threads_phrase(most.team_that_ran()));
  }
  lines.push_back(line);
}

void missing_speedup(const sweep_results& results,
                     std::vector<verdict_line>& lines) {
  const bool any_speedup =
      std::any_of(results.cells.begin(), results.cells.end(),
                  [](const cell_summary& cell) { return cell.speedup; });
  if (any_speedup || results.cells.empty()) return;
  const auto& programs = results.context.programs;
  const bool selected = std::find(programs.begin(), programs.end(),
                                  serial_kernel_program) != programs.end();
  verdict_line line;
  if (selected) {
    line.words("no speedup: " + serial_kernel_program +
               ", the serial reference, has no valid runs")
        .failing();
  } else {
    line.words("no speedup: its reference " + serial_kernel_program +
               " was not selected (add it to --programs)");
  }
  lines.push_back(line);
}

// The cells of one comparison, each by where it is in words.
using compared_cells =
    std::vector<std::pair<std::string, const cell_comparison*>>;

// One line for a comparison of many cells: how many of each verdict, and
// the largest change (by its logarithm, so that halving counts as much as
// doubling) with where it is.
void comparison_line(const std::string& heading, const compared_cells& cells,
                     std::vector<verdict_line>& lines) {
  if (cells.empty()) {
    lines.push_back(verdict_line().words(heading + ": no cell in common"));
    return;
  }
  std::map<std::string, int> tally;
  const std::pair<std::string, const cell_comparison*>* largest = nullptr;
  for (const auto& cell : cells) {
    const cell_comparison& compared = *cell.second;
    ++tally[compared.verdict_words()];
    if (!compared.ratio || !(*compared.ratio > 0.0)) continue;
    if (std::fabs(std::log(*compared.ratio)) >
        (largest != nullptr ? std::fabs(std::log(*largest->second->ratio))
                            : 0.0)) {
      largest = &cell;
    }
  }
  verdict_line line;
  line.words(heading + ": ").figure(tally_text(tally));
  if (largest != nullptr) {
    const cell_comparison& compared = *largest->second;
    line.words("; the largest change: " + largest->first + " ")
        .figure(
            figure_with_interval(*compared.ratio, compared.ratio_ci95, "×"));
  }
  if (tally.count("slower") > 0) line.failing();
  lines.push_back(line);
}

// Under --fail-on-slower, the cells the exit status's decision names, which
// alone fail the sweep.
void gate_words(const compared_cells& cells, std::vector<verdict_line>& lines) {
  std::vector<std::string> named;
  for (const auto& [where, compared] : cells) {
    if (compared->named_slower) named.push_back(where);
  }
  verdict_line& line = lines.back();
  if (named.empty()) {
    line.words("; none named slower sweep-wide");
    return;
  }
  line.words("; named slower sweep-wide: " +
             fmt::format("{}", fmt::join(named, ", ")))
      .failing();
}

void configurations(const sweep_results& results,
                    std::vector<verdict_line>& lines) {
  if (results.cells.empty()) return;
  const std::string& reference = results.cells.front().config;
  std::map<std::string, compared_cells> by_config;
  std::vector<std::string> order;
  for (const cell_summary& cell : results.cells) {
    if (cell.config == reference || !cell.against_reference) continue;
    if (by_config.count(cell.config) == 0) order.push_back(cell.config);
    by_config[cell.config].emplace_back(
        cell_words(cell.program, cell.team_that_ran()),
        &*cell.against_reference);
  }
  for (const std::string& config : order) {
    comparison_line(printable(config) + " against " + printable(reference),
                    by_config[config], lines);
    // A saved sweep's decision is said only where its file holds it.
    const bool decided =
        results.context.fail_on_slower &&
        (!results.merged ||
         std::any_of(by_config[config].begin(), by_config[config].end(),
                     [](const auto& cell) {
                       return cell.second->adjusted_p_slower.has_value();
                     }));
    if (decided) gate_words(by_config[config], lines);
  }
}

// A comparison judged beyond a drift, counted, and its shift kept when it
// is the farthest yet either way.
void count_correction(const baseline_report& report, std::uint64_t& corrected,
                      double& farthest) {
  const auto& drift = report.comparison.drift;
  if (!drift || !drift->corrected) return;
  ++corrected;
  if (std::fabs(std::log(drift->shift)) > std::fabs(std::log(farthest))) {
    farthest = drift->shift;
  }
}

// Of many sweeps merged, the ones with a cell slower or faster said each on
// its own line, up to this many; the rest are counted.
constexpr std::size_t most_differing_said = 4;

// The sweeps that differ past those said in full: how many, and how many of
// them the exit status rests on.
struct left_out {
  std::uint64_t sweeps = 0;
  std::uint64_t named = 0;
};

// Keeps the first most_differing_said of differing, those the exit status
// rests on first, and counts the rest.
left_out keep_first_differing(std::vector<const baseline_report*>& differing) {
  std::stable_partition(differing.begin(), differing.end(),
                        [](const baseline_report* report) {
                          return report->comparison.any_slower();
                        });
  left_out past;
  for (std::size_t k = most_differing_said; k < differing.size(); ++k) {
    ++past.sweeps;
    if (differing[k]->comparison.any_slower()) ++past.named;
  }
  differing.resize(most_differing_said);
  return past;
}

void baseline_line(const baseline_report& report, bool many,
                   std::vector<verdict_line>& lines) {
  // Said before the cells, since it changes what their ratios mean; a
  // sweep's own section says it instead where there is one.
  if (many) {
    for (const std::string& sentence : drift_sentences(report)) {
      lines.push_back(verdict_line().words(sentence));
    }
  }
  compared_cells cells;
  for (const auto& [key, compared] : report.comparison.cells) {
    std::string where = cell_words(key.program, key.team);
    if (!key.config.empty()) where.insert(0, printable(key.config) + " ");
    cells.emplace_back(std::move(where), &compared);
  }
  comparison_line(
      fmt::format("'{}' against the baseline '{}'",
                  printable(report.current_label), printable(report.label)),
      cells, lines);
  lines.back().baseline_outcome = true;
}

// Of many sweeps merged, those with no cell slower or faster share a line,
// and those past the first few that have one share another; the ones the
// exit status rests on come first.
void baselines(const sweep_results& results, std::vector<verdict_line>& lines) {
  const bool many = merges_many_sweeps(results);
  std::uint64_t unchanged = 0;
  // Of those, the ones judged beyond a drift, and the farthest shift.
  std::uint64_t corrected = 0;
  double farthest = 1.0;
  std::vector<const baseline_report*> differing;
  for (const baseline_report& report : results.baselines) {
    if (many &&
        std::none_of(report.comparison.cells.begin(),
                     report.comparison.cells.end(), [](const auto& cell) {
                       return cell.second.verdict == change_verdict::slower ||
                              cell.second.verdict == change_verdict::faster;
                     })) {
      ++unchanged;
      count_correction(report, corrected, farthest);
      continue;
    }
    differing.push_back(&report);
  }
  left_out past;
  if (many && differing.size() > most_differing_said) {
    past = keep_first_differing(differing);
  }
  for (const baseline_report* report : differing) {
    baseline_line(*report, many, lines);
  }
  const std::string reference =
      results.baselines.empty() ? ""
                                : printable(results.baselines.front().label);
  if (past.sweeps > 0) {
    lines.push_back(verdict_line().words(fmt::format(
        "{} against the baseline '{}' with a cell slower or faster{}",
        count_phrase(past.sweeps, "more sweep"), reference,
        past.named == 0
            ? std::string()
            : fmt::format(", {} of them with a cell named slower sweep-wide",
                          past.named))));
    if (past.named > 0) lines.back().failing();
    lines.back().baseline_outcome = true;
  }
  if (unchanged > 0) {
    lines.push_back(verdict_line().words(
        fmt::format("{} against the baseline '{}': no cell slower or faster",
                    count_phrase(unchanged, "other sweep"), reference)));
    if (corrected > 0) {
      lines.back().words(fmt::format(
          "; {} of them corrected for the machine's drift, the largest {}",
          corrected, shift_words(farthest)));
    }
    lines.back().baseline_outcome = true;
  }
}

// A sweep past its budget says so, since the heading promises the budget:
// the first plan always runs whole and a run is never cut short, so a
// budget smaller than those is outrun. A sliver past it is within the
// budget as the heading rounds it.
void budget(const sweep_results& results, std::vector<verdict_line>& lines) {
  const sweep_context& context = results.context;
  if (!context.budget_seconds ||
      !(context.sweep_seconds > *context.budget_seconds * 1.01)) {
    return;
  }
  lines.push_back(verdict_line().words(fmt::format(
      "the sweep took {:.3g} s, past its budget of {:g} s: the first "
      "{} of every cell always run, and no run once started is "
      "cut short",
      context.sweep_seconds, *context.budget_seconds,
      count_phrase(context.runs, "run"))));
}

}  // namespace

std::string verdict_line::plain() const {
  std::string text;
  for (const verdict_part& part : parts) text += part.text;
  return text;
}

verdict_line& verdict_line::words(std::string text) {
  parts.push_back({std::move(text), false});
  return *this;
}

verdict_line& verdict_line::figure(std::string text) {
  parts.push_back({std::move(text), true});
  return *this;
}

verdict_line& verdict_line::failing() {
  failure = true;
  return *this;
}

std::vector<verdict_line> verdict_lines(const sweep_results& results) {
  std::vector<verdict_line> lines;
  partial_sums(results, lines);
  locked_terms(results, lines);
  missing_speedup(results, lines);
  laws(results, lines);
  for (const std::string& paragraph : run_condition_readings(results)) {
    lines.push_back(verdict_line().words(paragraph));
  }
  configurations(results, lines);
  baselines(results, lines);
  budget(results, lines);
  for (verdict_line& line : checks_lines(results)) {
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace pi_compare
