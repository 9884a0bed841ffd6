// Everything about pi_compare's inputs that can be found wrong before a
// single run: the programs, the plot's format, every export path, gnuplot.
#pragma once

#include <string>
#include <vector>

#include "model/output_request.hpp"
#include "options/options.hpp"

namespace pi_compare {

// The usage problem, naming the option and the path, or "" when everything
// can run; then request.gnuplot is set when --plot asks for it.
// Every build's programs are looked for in its folder, and no folder may
// be two builds, however it is spelled: its runs would be one build
// compared with itself under two names.
std::string check_inputs(const compare_options& options,
                         output_request& request);

// The outputs alone, as check_inputs checks them.
std::string check_outputs(output_request& request);

}  // namespace pi_compare
