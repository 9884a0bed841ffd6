// The verdict in words: what the sweep found, each figure with its 95 %
// interval and taken from the summary, never typed by hand. The terminal,
// the Markdown and the HTML page show the same lines.
#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"

namespace pi_compare {

// A line in parts, so that a terminal can colour the figures.
struct verdict_part {
  std::string text;
  bool figure = false;
};

struct verdict_line {
  std::vector<verdict_part> parts;
  bool failure = false;  // a broken check, a stopped sweep, a slower cell

  [[nodiscard]] std::string plain() const;
  // A line is said a part at a time: words, figures, and whether it is a
  // failure.
  verdict_line& words(std::string text);
  verdict_line& figure(std::string text);
  verdict_line& failing();
};

// The partial sums' speedup and efficiency at the largest team, how much
// slower the per-term program is than serial, what one critical entry
// costs alone and at the largest team; the tally of every comparison and
// its largest change; last, whether every check held.
std::vector<verdict_line> verdict_lines(const sweep_results& results);

}  // namespace pi_compare
