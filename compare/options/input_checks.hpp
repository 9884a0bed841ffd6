// Everything about pi_compare's inputs that can be found wrong before a
// single run: the programs, the plot's format, every export path, gnuplot.
#pragma once

#include <string>
#include <vector>

#include "options/configurations.hpp"

#include "model/output_request.hpp"
#include "options/options.hpp"

namespace pi_compare {

// The usage problem, naming the option and the path, or "" when everything
// can run; then request.gnuplot is set when --plot asks for it.
// Every configuration's programs are looked for in its build's folder.
std::string check_inputs(const compare_options& options,
                         const std::vector<configuration>& configurations,
                         output_request& request);

}  // namespace pi_compare
