// Puts a sweep's results where they were asked for: the table on standard
// output, every export whole or not at all, each failure said on standard
// error with the option and the path.
#pragma once

#include <string>
#include <vector>

#include "model/output_request.hpp"
#include "model/results.hpp"

namespace pi_compare {

// Each false when something could not be written (already reported).
struct output_status {
  bool stdout_written = true;
  bool exports_written = true;
  std::vector<std::string> written;  // the files, in the order written
};

// The table, unless standard output carries an export or the request asks
// for none; false (reported) when standard output failed.
bool print_table(const output_request& request, const sweep_results& results);

// One line per file written, after the verdict; none under --quiet.
void print_written(const output_request& request, const output_status& status);

// Every export in turn, each one independent of the others' failures.
output_status write_exports(const output_request& request,
                            const sweep_results& results);

// After an unexpected failure: the exports of whatever was collected, the
// error recorded in them; a failure to write them too is said, never thrown.
void write_salvaged_exports(const output_request& request,
                            sweep_results& results, const std::string& what);

}  // namespace pi_compare
