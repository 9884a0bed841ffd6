// How each program is drawn in every plot, whatever else is selected, and
// how text stands in a gnuplot script.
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

inline program_style style_of(const std::string& program) {
  if (program == "pi_serial_plain") return {"#7f7f7f", 6, 0.94};
  if (program == "pi_serial") return {"#000000", 7, 1.06};
  if (program == "pi_partial_sums") return {"#1f5fbf", 9, 1.0};
  if (program == "pi_locked_terms") return {"#c0392b", 5, 1.0};
  return {"#2e8b57", 13, 1.0};
}

// gnuplot's single-quoted strings escape a quote by doubling it.
inline std::string gnuplot_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace pi_compare
