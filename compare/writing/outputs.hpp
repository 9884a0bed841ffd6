// Puts a sweep's results where they were asked for: the table on standard
// output, every export whole or not at all, each failure said on standard
// error with the option and the path.
#pragma once

#include <string>
#include <vector>

#include "exports.hpp"
#include "output_files.hpp"

namespace pi_compare {

struct output_request {
  std::string json_path;  // "" for none, "-" for standard output
  std::string csv_path;
  std::string markdown_path;
  std::string plot_path;  // "" for none
  std::string gnuplot;    // found before the sweep when plot_path is set
  bool table = true;      // the aligned table on standard output

  // Every file the request writes, the plot's script included, for checking
  // before anything runs.
  [[nodiscard]] std::vector<export_target> targets() const;
  [[nodiscard]] bool stdout_taken() const;
};

// Each false when something could not be written (already reported).
struct output_status {
  bool stdout_written = true;
  bool exports_written = true;
};

// The table, unless standard output carries an export or the request asks
// for none; false (reported) when standard output failed.
bool print_table(const output_request& request, const sweep_results& results);

// Every export in turn, each one independent of the others' failures.
output_status write_exports(const output_request& request,
                            const sweep_results& results);

}  // namespace pi_compare
