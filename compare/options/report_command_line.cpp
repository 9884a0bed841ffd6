// `pi_compare report`'s command line: the saved sweeps to show together,
// and every output the sweep has.
#include "model/figure_names.hpp"
#include "options/option_table.hpp"

namespace pi_compare {

// Registers `report` on root, which owns the returned subcommand, and binds the files, flags and
// threshold to options by reference, so options must outlive the parse. Rules between options are
// left to report_problem, which works on the parsed result.
CLI::App* add_report_command(CLI::App& root, report_options& options) {
  CLI::App* report = root.add_subcommand(
      "report",
      "Shows saved sweeps (JSON exports) together, one row group per sweep "
      "keyed by its label, each sweep's invariants checked again from its "
      "raw runs; nothing runs.");
  report->formatter(std::make_shared<help_layout>(help_extras{
      {"pi_compare report FILE... [--reference] [OPTIONS]"},
      {verdicts_note,
       "Exit status: 0 when every sweep's runs hold every invariant, 1 when "
       "one fails or an export cannot be written, 2 on a usage error or a "
       "file that cannot be read as a saved sweep, 3 with --reference when "
       "every invariant holds but a cell is slower than the first file's by "
       "the sweep-wide decision (Holm's step-down over every compared cell of "
       "every later sweep, 5% family-wise error), or when a file's own "
       "--fail-on-slower decision, which it holds, named a configuration's "
       "cell slower than its reference's."},
      {{"pi_compare report a.json b.json --reference",
        "saved sweeps together"}}}));
  add_help_flag(*report);
  // With required(), CLI11 itself refuses a command line without a FILE, so report_problem has to
  // deal with empty names and with too few files for --reference, not with an empty list.
  report->add_option("FILE", options.files)->required();
  add_output_options(*report, options.outputs);
  const option_adder add{*report, compare_group};
  add.flag("--reference",
           "compare every later sweep's cells with the first file's, as "
           "--baseline does",
           options.reference);
  add_threshold(add, options.threshold,
                "--reference and the sweeps' configurations");
  add.flag("--no-drift-correction",
           "with --reference, judge each cell's ratio against 1 even when "
           "every cell moved alike since the first sweep",
           options.no_drift_correction);
  return report;
}

// Returns the first broken rule as a message, or an empty string when the command line can be
// used. It must run after the parse, since it asks which options were given.
std::string report_problem(const CLI::App& report,
                           const report_options& options) {
  for (const std::string& file : options.files) {
    if (file.empty()) return "FILE '' (an empty argument): name a saved sweep";
  }
  // An option that changes nothing is a mistake to report.
  if (given(report, "--threshold") && !options.reference) {
    return "--threshold needs --reference: without it no sweep is compared "
           "with another";
  }
  if (options.no_drift_correction && !options.reference) {
    return "--no-drift-correction needs --reference: only a reference's "
           "cells are corrected for the machine's drift";
  }
  // One file gives a size of 1 and is refused; two pass, the first as the reference and the second
  // compared with it.
  if (options.reference && options.files.size() < 2) {
    return "--reference needs a second file: it compares every later sweep "
           "with the first";
  }
  return {};
}

}  // namespace pi_compare
