// Formatting figures and verdicts for people to read.
#include "writing/figure_text.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

#include "base/printable_text.hpp"

#include "model/run.hpp"

namespace pi_compare {

// Turns figures, times, intervals and verdicts into short strings for people. significant() is the
// default way to write a figure, and the interval functions take a formatter so that a figure and
// its bounds are written alike. A time picks its unit from its own size, and its interval is then
// scaled to that same unit.
std::string significant(double value) {
  const double magnitude = std::fabs(value);
  // Zero is caught here because the logarithm below would be minus infinity for it.
  if (magnitude >= 100.0 || magnitude == 0.0) {
    return fmt::format("{:.0f}", value);
  }
  if (magnitude >= 10.0) return fmt::format("{:.1f}", value);
  if (magnitude >= 1.0) return fmt::format("{:.2f}", value);
  // For 0.0662 the logarithm floors to -2, which gives 4 decimals; for 0.5 it floors to -1, which
  // gives 3.
  const int decimals = 2 - static_cast<int>(std::floor(std::log10(magnitude)));
  return fmt::format("{:.{}f}", value, decimals);
}

std::string exact_text(const std::optional<double>& value) {
  return value ? fmt::format("{}", *value) : std::string();
}

std::string milliseconds(double seconds) {
  return fmt::format("{:.3f}", seconds * 1e3);
}

namespace {

struct time_unit {
  double per_second;
  const char* name;
};

// The lower limits are inclusive, so exactly 0.001 s reads in ms; anything smaller, zero included,
// falls to us.
time_unit unit_for(double seconds) {
  if (seconds >= 1.0) return {1.0, "s"};
  if (seconds >= 1e-3) return {1e3, "ms"};
  return {1e6, "us"};
}

}  // namespace

std::string duration_text(double seconds) {
  const time_unit unit = unit_for(seconds);
  return significant(seconds * unit.per_second) + " " + unit.name;
}

// For 6.87 within 3.78–35.9 the sides are 3.09 and 29.03, so it is lopsided. Exactly twice as long
// is not.
bool lopsided(double value, const interval& bounds) {
  const double below = value - bounds.low;
  const double above = bounds.high - value;
  return above > 2.0 * below || below > 2.0 * above;
}

std::string duration_with_interval(double seconds, const interval& bounds) {
  if (lopsided(seconds, bounds)) {
    // Both bounds take the time's unit, even where a bound alone would get another.
    const double per_second = unit_for(seconds).per_second;
    return duration_text(seconds) + " (" +
           interval_text({bounds.low * per_second, bounds.high * per_second},
                         significant) +
           ")";
  }
  // From 9.95 on, one decimal would round to "10.0%", so the decimal is dropped there.
  const double percent = relative_half_width(bounds, seconds) * 100.0;
  return duration_text(seconds) + (percent < 9.95
                                       ? fmt::format(" ±{:.1f}%", percent)
                                       : fmt::format(" ±{:.0f}%", percent));
}

std::string interval_text(const interval& bounds, figure_format format) {
  return format(bounds.low) + "–" + format(bounds.high);
}

std::string figure_with_interval(double value,
                                 const std::optional<interval>& bounds,
                                 const std::string& unit, bool brief,
                                 figure_format format) {
  std::string text = format(value) + unit;
  if (bounds && !brief) text += " (" + interval_text(*bounds, format) + ")";
  return text;
}

std::string p_value_text(double p) {
  if (p < 1e-4) return "p < 0.0001";
  return fmt::format("p = {:.2g}", p);
}

std::string threads_phrase(int team) {
  return count_phrase(static_cast<std::uint64_t>(team), "thread");
}

std::string cell_words(const std::string& program, int team) {
  if (!uses_openmp(program)) return program;
  return program + " with " + threads_phrase(team);
}

std::string verdict_text(const cell_comparison& compared) {
  std::string text = compared.verdict_words();
  // The detectable change is a fraction: 0.123 reads as ±12.3%.
  if (compared.verdict == change_verdict::inconclusive && compared.detectable) {
    text += fmt::format(" (±{:.1f}%)", *compared.detectable * 100.0);
  }
  return text;
}

std::string tally_text(const std::map<std::string, int>& tally) {
  std::string text;
  for (const auto& [verdict, count] : tally) {
    if (!text.empty()) text += ", ";
    text += fmt::format("{} {}", count, verdict);
  }
  return text;
}

}  // namespace pi_compare
