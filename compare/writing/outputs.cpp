// Writing the table and the exports, and saying what could not be written.
#include "writing/outputs.hpp"

#include "writing/json_export.hpp"
#include "writing/presentation.hpp"
#include "writing/titles.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>

#include "base/printable_text.hpp"
#include "writing/messages.hpp"
#include "writing/node_spread.hpp"
#include "writing/plot.hpp"
#include "writing/terminal_colour.hpp"

namespace pi_compare {
namespace {

void report_stdout_failure(const std::string& reason) {
  std::cerr << "pi_compare: cannot write standard output: " << reason << '\n';
}

// Builds the text only when it is written, and keeps any failure (an
// exception included) to this one export.
void write_export(const std::string& option, const std::string& path,
                  const std::function<std::string()>& text,
                  output_status& status, file_name names) {
  // An empty path means the export was not asked for; returning here means its text is never
  // built.
  if (path.empty()) return;
  std::string problem;
  try {
    if (path == "-") {
      // The writers report failure as text, and an empty string is success. A failed standard
      // output has its own flag and message, hence the early return past the export's message
      // below.
      problem = write_standard_output(text());
      if (!problem.empty()) {
        report_stdout_failure(problem);
        status.stdout_written = false;
        return;
      }
    } else {
      problem = write_whole_file(path, text(), names);
      // Only files enter this list. The Markdown's account of the other exports and print_written
      // both rely on it.
      if (problem.empty()) status.written.push_back(path);
    }
  } catch (const std::exception& error) {
    // An exception while building the text ends up here as well, so one failing export does not
    // keep the later ones from being tried.
    problem = error.what();
  }
  if (!problem.empty()) {
    std::cerr << "pi_compare: " << option << ": cannot write " << path << ": "
              << printable(problem) << '\n';
    status.exports_written = false;
  }
}

}  // namespace

bool print_table(const output_request& request, const sweep_results& results) {
  // When an export goes to standard output the table stays away, so the two do not mix. That is no
  // failure, hence true.
  if (request.stdout_taken()) return true;
  const std::size_t width = table_width_limit();
  const presentation shown = present(results, width);
  const std::vector<verdict_line>& verdict = shown.verdict;
  const bool coloured = colour_wanted(request.color, STDOUT_FILENO);
  std::string text;
  if (request.quiet) {
    std::vector<verdict_line> kept;
    for (std::size_t k = 0; k < verdict.size(); ++k) {
      // Quiet output keeps the baseline outcomes and the closing line. Of four lines with an
      // outcome at index 1, those at 1 and 3 stay; a last line that is itself an outcome is kept
      // once.
      if (verdict[k].baseline_outcome || k + 1 == verdict.size()) {
        kept.push_back(verdict[k]);
      }
    }
    text = render_verdict(kept, coloured, width);
  } else {
    text = terminal_text(shown, request.wide, coloured, width);
  }
  const std::string problem = write_standard_output(text);
  if (problem.empty()) return true;
  report_stdout_failure(problem);
  return false;
}

output_status write_exports(const output_request& request,
                            const sweep_results& results) {
  output_status status;
  // Made once, unbounded, for whichever of the Markdown and the page is
  // asked.
  std::optional<presentation> unbounded;
  // Called only from inside the text builders, so a failure in present is caught by write_export
  // and charged to that export. The declared return type keeps this a reference, not a copy.
  const auto shown = [&]() -> const presentation& {
    if (!unbounded) unbounded = present(results);
    return *unbounded;
  };
  write_export(
      "--json", request.json_path, [&] { return json_text(results); }, status,
      request.names);
  write_export(
      "--csv", request.csv_path, [&] { return runs_csv(results); }, status,
      request.names);
  // Whether an export went where it was asked: a file written, or
  // standard output.
  const auto went = [&](const std::string& path) {
    // Standard output never appears in the list of files, so its own flag answers for it. An
    // export not asked for has an empty path, which is not in the list, and counts as not gone.
    if (path == "-") return status.stdout_written;
    return std::find(status.written.begin(), status.written.end(), path) !=
           status.written.end();
  };
  // Has to come after the JSON and CSV are written and before the Markdown is: it records what
  // became of those two for the Markdown to report.
  const run_exports before_markdown{went(request.json_path),
                                    went(request.csv_path)};
  write_export(
      "--markdown", request.markdown_path,
      [&] {
        return summary_markdown(shown(), request.markdown_path,
                                request.plot_path, before_markdown);
      },
      status, request.names);
  // Lives outside the builder because the page is still written when its plots fail; the problem
  // has to outlast the call to be reported afterwards.
  std::string page_plot_problem;
  write_export(
      "--html", request.html_path,
      [&] {
        std::string note =
            "The plots need gnuplot (Debian package gnuplot-nox).";
        std::vector<std::string> svgs;
        // Of many sweeps, a series each, with its key, would bury the
        // panels: the page's strips show the spread instead.
        if (merges_many_sweeps(results)) {
          note =
              "The plots of every sweep's series are past reading on a page; "
              "--plot draws them to a file of their own.";
        } else if (!request.gnuplot.empty()) {
          // Cleared first, so that whatever the note holds after the call comes from plot_svgs. An
          // empty note then means no problem, and the same text goes into the page and to standard
          // error.
          note.clear();
          svgs = plot_svgs(request.gnuplot, results, note);
          page_plot_problem = note;
        }
        return html_page(results, shown(), svgs, note);
      },
      status, request.names);
  // The page is written without its plots, as --plot's file would not be.
  if (!page_plot_problem.empty()) {
    std::cerr << "pi_compare: --html: the page has no plots: "
              << printable_lines(page_plot_problem) << '\n';
    status.exports_written = false;
  }
  if (!request.plot_path.empty()) {
    std::string problem;
    try {
      // The plot does not pass through write_export, as it is drawn straight to its file rather
      // than returned as text, so failures and exceptions are gathered here in the same way.
      problem = draw_plot(request.gnuplot, request.plot_path, results);
    } catch (const std::exception& error) {
      problem = error.what();
    }
    if (!problem.empty()) {
      std::cerr << "pi_compare: --plot: " << printable_lines(problem) << '\n';
      status.exports_written = false;
    } else {
      status.written.push_back(request.plot_path);
    }
  }
  return status;
}

void print_written(const output_request& request, const output_status& status) {
  // Silent when quiet, when standard output carries an export that these lines would spoil, and
  // when no file was written.
  if (request.quiet || request.stdout_taken() || status.written.empty()) return;
  std::string text;
  for (const std::string& path : status.written) {
    text += "wrote " + printable(path) + '\n';
  }
  if (const std::string problem = write_standard_output(text);
      !problem.empty()) {
    report_stdout_failure(problem);
  }
}

void write_salvaged_exports(const output_request& request,
                            sweep_results& results, const std::string& what) {
  try {
    sweep_outcome& outcome = results.outcome;
    // An error already recorded is kept, as it came first. It is set before the exports are
    // written, so that they are made from results that say why the sweep ended.
    if (outcome.error.empty()) outcome.error = "unexpected failure: " + what;
    write_exports(request, results);
  } catch (const std::exception& again) {
    say("the exports could not be written either: " + printable(again.what()));
  } catch (...) {
    say("the exports could not be written either");
  }
}

}  // namespace pi_compare
