// A sweep's result as every output shows it, made once from the finished
// results: the heading, the cells' two tables, each comparison with a
// saved baseline and the verdict in words. The terminal, the Markdown and
// the page render it; none derives a row or a sentence of its own.
// The verdict's lines are made in verdict_text.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/results.hpp"
#include "writing/node_spread.hpp"
#include "writing/table.hpp"

namespace pi_compare {

// A comparison with a saved baseline: the heading over it (both labels,
// the threshold, and the set-up differences, "same machine and set-up"
// when there are none), and a row per cell both sweeps have with the
// one-sided cells as notes.
struct baseline_view {
  std::vector<std::string> heading;  // its lines
  text_table table;
};

// A line in parts, so that a terminal can colour the figures.
struct verdict_part {
  std::string text;
  bool figure = false;
};

struct verdict_line {
  std::vector<verdict_part> parts;
  bool failure = false;  // a broken check, a stopped sweep, a slower cell
  // A comparison with a baseline's outcome, which --quiet prints beside
  // the last line: what decides the exit status 3.
  bool baseline_outcome = false;

  [[nodiscard]] std::string plain() const;
  // A line is said a part at a time: words, figures, and whether it is a
  // failure.
  verdict_line& words(std::string text);
  verdict_line& figure(std::string text);
  verdict_line& failing();
};

// The verdict in words, each figure with its 95 % interval and taken from
// the summary, never typed by hand: the partial sums' speedup and efficiency at
// the largest team, how much slower the per-term program is than serial, what
// one critical entry costs alone and at the largest team; the tally of every
// comparison and its largest change; last, whether every check held.
std::vector<verdict_line> verdict_lines(const sweep_results& results);

struct presentation {
  std::string label;
  std::string title;   // the sweep's heading, sweep_title's
  text_table compact;  // fitted to the width it was made for
  text_table full;     // every column: --wide, and the page's details
  std::vector<baseline_view> baselines;
  std::vector<verdict_line> verdict;
  // What other work did to the figures, or "": said once, before
  // everything else, since every figure after it is read in its light.
  std::string busy_machine;
  text_table checks;  // each check's own count, or why it was not made
  // Of many sweeps merged, each program and team across them, which the
  // compact table shows; empty otherwise.
  std::vector<node_spread_row> spread;
};

// The compact table fitted to width: the terminal's, or unbounded for the
// Markdown and the page.
presentation present(const sweep_results& results,
                     std::size_t width = std::string::npos);

// For a terminal of width columns: the heading, the table (every column
// when wide), each baseline's section and the verdict, coloured when
// asked.
std::string terminal_text(const presentation& shown, bool wide, bool coloured,
                          std::size_t width);

// The exports that hold every run, as far as they were written before the
// Markdown that points to them.
struct run_exports {
  bool json = false;  // every figure of every cell, too
  bool csv = false;
};

// As Markdown: the heading, the compact table, the verdict, the plot
// written beside it (plot_path, "" for none; the link is relative to
// markdown_path's folder), each baseline's section, the checks, and last
// which of the written exports hold the rest.
std::string summary_markdown(const presentation& shown,
                             const std::string& markdown_path = "",
                             const std::string& plot_path = "",
                             run_exports written = {});

// The runs as CSV, one row a run, every field printable. With several
// configurations (some cell has a ratio to the reference), every row also
// carries its cell's ratio to the reference and its verdict; against a
// baseline, its cell's comparison. In a merged report the runs are
// labelled as merge_saved_sweeps labels them, and each later sweep's runs
// carry the comparison with the first.
std::string runs_csv(const sweep_results& results);

// One self-contained HTML page, to read, share and keep: it fetches
// nothing, is complete with scripts off, follows the reader's colour
// scheme and prints on paper. In this order, from shown: the title and the
// verdict (the terminal's lines), the compact table with the full one a
// click away, the plots (plot_svgs: the --plot drawing's panels as SVG
// texts, none with why in plot_note), every cell's runs as strip plots, any
// comparison with a baseline, the checks, the machine and the method, and the
// JSON export embedded, equal to --json's as data: on one line, and every "<"
// written as \u003c, so that no text of the data can end the script element.
// Of many sweeps merged (spread not empty), the page is as small as its
// cells make it: the spread's table alone, a strip per program and team
// with a dot per sweep, no plots, and the data without its runs.
std::string html_page(const sweep_results& results, const presentation& shown,
                      const std::vector<std::string>& plot_svgs,
                      const std::string& plot_note);

// Text made printable, then safe inside an element or a quoted attribute.
std::string escaped_html(const std::string& raw);

}  // namespace pi_compare
