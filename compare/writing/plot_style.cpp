// The plot's colours, markers and shifts.
#include "writing/plot_style.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <utility>

namespace pi_compare {

// The shift multiplies the team size, so on a log axis the gap looks the same at every team: 8 is
// drawn at 7.52 or 8.48 for the serial pair. Any unlisted program gets the last style.
program_style style_of(const std::string& program) {
  if (program == "pi_serial_plain") return {"#7f7f7f", 6, 0.94};
  if (program == "pi_serial") return {"#000000", 7, 1.06};
  if (program == "pi_partial_sums") return {"#1f5fbf", 9, 1.0};
  if (program == "pi_locked_terms") return {"#c0392b", 5, 1.0};
  return {"#2e8b57", 13, 1.0};
}

std::string series_colour(const std::string& program, std::size_t config) {
  std::string base = style_of(program).colour;
  if (config == 0) return base;
  // Toward white, toward black, further toward white, further to black.
  static constexpr std::array<std::pair<double, double>, 4> shades = {
      {{255.0, 0.5}, {0.0, 0.4}, {255.0, 0.75}, {0.0, 0.65}}};
  // Config 0 has already returned, so the subtraction cannot wrap; config 5 takes the same shade
  // as config 1.
  const auto [towards, by] = shades[(config - 1) % shades.size()];
  std::string shaded = "#";
  for (std::size_t at = 1; at + 1 < base.size(); at += 2) {
    const double channel = std::stoi(base.substr(at, 2), nullptr, 16);
    // For #1f5fbf in config 1, 1f is 31 and moves halfway to 255, giving 143 or 8f; the whole
    // colour becomes #8fafdf.
    shaded +=
        fmt::format("{:02x}", std::lround(channel + (towards - channel) * by));
  }
  return shaded;
}

}  // namespace pi_compare
