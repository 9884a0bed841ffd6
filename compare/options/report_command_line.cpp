// `pi_compare report`'s command line: the saved sweeps to show together and
// where the outputs go.
#include <CLI/CLI.hpp>

#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "options/options.hpp"
#include "options/value_checks.hpp"

namespace pi_compare {

namespace {

struct report_values {
  std::vector<std::string> json;
  std::vector<std::string> csv;
  std::vector<std::string> markdown;
  std::vector<std::string> html;
  std::vector<std::string> plot;
  std::vector<std::string> threshold;
};

}  // namespace

std::variant<report_options, int> parse_report_options(int argc,
                                                       const char* const* argv,
                                                       std::ostream& out,
                                                       std::ostream& err) {
  report_options options;
  report_values given;
  std::vector<declared_option> declared;
  CLI::App app{
      "Shows saved sweeps (JSON exports) together, one row group per sweep "
      "keyed by its label, each sweep's invariants checked again from its "
      "raw runs; nothing runs.",
      "pi_compare report"};
  app.footer(
      "Verdicts, from a ratio's 95 % interval and --threshold: slower or "
      "faster when the interval lies wholly above or below 1 and the change "
      "exceeds the threshold; no change when the interval lies wholly within "
      "1 +- the threshold; inconclusive otherwise, with the smallest change "
      "the cell could have shown beside it.\n"
      "Exit status: 0 when every sweep's runs hold every invariant, 1 when "
      "one fails or an export cannot be written, 2 on a usage error or a "
      "file that cannot be read as a saved sweep, 3 with --reference when "
      "every invariant holds but a cell is slower than the first file's by "
      "the sweep-wide decision (Holm's step-down over every compared cell of "
      "every later sweep, 5 % family-wise error).");
  app.add_option("FILE", options.files, "saved sweeps, the first the reference")
      ->required();
  const auto add_value = [&](const char* name, std::vector<std::string>& values,
                             const char* value_name, const std::string& help) {
    app.add_option(name, values, help)
        ->type_name(value_name)
        ->allow_extra_args(false)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    declared.push_back({name, &values, false});
  };
  add_value("--json", given.json, "FILE",
            "write every sweep as JSON (- for stdout)");
  add_value("--csv", given.csv, "FILE", "write one row per run (- for stdout)");
  add_value("--markdown", given.markdown, "FILE",
            "write the summary table as Markdown (- for stdout)");
  add_value("--html", given.html, "FILE",
            "write one self-contained page of the sweeps (- for stdout)");
  add_value("--plot", given.plot, "FILE", "draw the plot by gnuplot");
  add_value("--threshold", given.threshold, "PERCENT",
            "the smallest change called slower or faster and the band "
            "called no change, for --reference and the sweeps' "
            "configurations (default 5)");
  app.add_flag("--reference", options.reference,
               "compare every later sweep's cells with the first file's, as "
               "--baseline does");
  app.add_flag("--quiet", options.outputs.quiet,
               "print only violations and errors");
  std::vector<const char*> args(argv, argv + argc);
  app.allow_extras();
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp&) {
    return write_all(out, err, app.help());
  } catch (const CLI::ParseError& error) {
    err << "pi_compare: report: " << printable(error.what())
        << " (see report --help)\n";
    return exit_usage;
  }
  std::string problem = unexpected_arguments(app.remaining());
  if (problem.empty()) problem = check_occurrences(declared);
  for (const std::string& file : options.files) {
    if (problem.empty() && file.empty()) {
      problem = "FILE '' (an empty argument): name a saved sweep";
    }
  }
  // An option that changes nothing is a mistake to report.
  if (problem.empty() && !given.threshold.empty() && !options.reference) {
    problem =
        "--threshold needs --reference: without it no sweep is compared with "
        "another";
  }
  if (problem.empty() && options.reference && options.files.size() < 2) {
    problem =
        "--reference needs a second file: it compares every later sweep "
        "with the first";
  }
  if (problem.empty())
    problem = read_threshold(given.threshold, options.outputs);
  if (!problem.empty()) {
    err << "pi_compare: report: " << problem << '\n';
    return exit_usage;
  }
  read_path(given.json, options.outputs.json_path);
  read_path(given.csv, options.outputs.csv_path);
  read_path(given.markdown, options.outputs.markdown_path);
  read_path(given.html, options.outputs.html_path);
  read_path(given.plot, options.outputs.plot_path);
  return options;
}

}  // namespace pi_compare
