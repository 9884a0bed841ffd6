// How the plot draws each program, the same in every panel.
#pragma once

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

}  // namespace pi_compare
