// Colour on a terminal only: --color always forces it, never (or NO_COLOR
// set, or a dumb terminal, under auto) leaves it out, as does a pipe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/output_request.hpp"
#include "writing/presentation.hpp"

namespace pi_compare {

bool colour_wanted(color_choice choice, int descriptor);

// The verdict's lines, figures in bold and failures in red when coloured,
// each wrapped to width with its later lines indented.
std::string render_verdict(const std::vector<verdict_line>& lines,
                           bool coloured,
                           std::size_t width = std::string::npos);

}  // namespace pi_compare
