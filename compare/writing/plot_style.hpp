// How the plot draws each program and each configuration, the same in
// every panel and every sweep.
#pragma once

#include <cstddef>
#include <string>

namespace pi_compare {

// How each program is drawn, whatever else is selected: a colour and a
// marker of its own, and a small shift along the team axis so that
// programs with the same figure (the two serial builds) stay apart.
struct program_style {
  const char* colour;
  int point_type;
  double shift;
};

program_style style_of(const std::string& program);

// A program's colour in its configuration (or sweep) number `config`: the
// first as the program has it, each later one lighter or darker by turns,
// so that sweeps differ in colour as well as dashes while each program
// keeps its hue. "#rrggbb".
std::string series_colour(const std::string& program, std::size_t config);

}  // namespace pi_compare
