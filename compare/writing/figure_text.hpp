// How figures and verdicts read in the tables and the verdict: three
// significant digits, a time in the unit that suits it, an interval beside
// its figure, a verdict's word.
#pragma once

#include <fmt/format.h>

#include <map>
#include <optional>
#include <string>

#include "model/cell.hpp"
#include "stats/intervals.hpp"
#include "stats/verdict.hpp"

namespace pi_compare {

// Three significant digits, without an exponent for the sizes these
// figures have: 0.0662, 7.49, 142, 1510.
std::string significant(double value);

// The shortest text that reads back to the same double, "" for none: the
// exact figures of the CSV and of the page's sortable cells.
std::string exact_text(const std::optional<double>& value);

// Seconds as milliseconds with three decimals, as the wide table and the
// baseline's show every time: "14.200".
std::string milliseconds(double seconds);

// "9.02 ms", "1.51 s", "850 us".
std::string duration_text(double seconds);

// Whether one side of the interval around value is more than twice as
// long as the other: then a ± of their mean would hide which side is long,
// and a large one reads as a negative low.
bool lopsided(double value, const interval& bounds);

// A time with its 95 % interval, in the time's unit: "9.02 ms ±0.9%" (the
// half-width over the time), or the interval itself when lopsided:
// "6.87 ms (3.78–35.9)".
std::string duration_with_interval(double seconds, const interval& bounds);

// How one figure is written: significant(), or a fixed number of decimals.
using figure_format = std::string (*)(double);

template <int decimals>
std::string fixed(double value) {
  return fmt::format("{:.{}f}", value, decimals);
}

// The one way an interval reads: "7.31–7.78", with an en dash.
std::string interval_text(const interval& bounds, figure_format format);

// A figure with its unit and its interval: "7.49× (7.31–7.78)" with unit
// "×"; "142 (135–188)"; the interval is left out when there is none or
// when brief.
std::string figure_with_interval(double value,
                                 const std::optional<interval>& bounds,
                                 const std::string& unit, bool brief = false,
                                 figure_format format = significant);

// A test's p-value: "p = 0.43", or "p < 0.0001" below what a handful of
// points can resolve.
std::string p_value_text(double p);

// "1 thread", "15 threads".
std::string threads_phrase(int team);

// "pi_partial_sums with 4 threads"; a program without a team by its name
// alone.
std::string cell_words(const std::string& program, int team);

// "slower", "faster", "no change", "slower (not shown beyond 5%)", or
// "inconclusive (±12.3%)" (just "inconclusive" without an interval).
std::string verdict_text(const cell_comparison& compared);

// How many cells have each verdict: "8 slower, 2 no change".
std::string tally_text(const std::map<std::string, int>& tally);

}  // namespace pi_compare
