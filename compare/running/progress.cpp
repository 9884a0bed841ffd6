// The progress line, drawn over itself with a carriage return.
#include "running/progress.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "base/printable_text.hpp"
#include "base/stop_signals.hpp"

namespace pi_compare {
namespace {

// A terminal that does not say how wide it is is taken to be as wide as
// terminals were.
constexpr std::size_t fallback_columns = 80;

}  // namespace

progress_line::progress_line(bool shown, std::size_t total_runs, bool rounds)
    : shown_(shown),
      total_runs_(total_runs),
      rounds_(rounds),
      started_(std::chrono::steady_clock::now()) {}

void progress_line::show(std::size_t done, const planned_run& next) {
  if (!shown_) return;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_)
          .count();
  const double left = done == 0 ? 0.0
                                : elapsed / static_cast<double>(done) *
                                      static_cast<double>(total_runs_ - done);
  if (columns_ == 0 || terminal_resized()) {
    columns_ = terminal_columns(STDERR_FILENO);
    if (columns_ == 0) columns_ = fallback_columns;
  }
  // A later round may add runs, never take any away: what is left of the
  // runs planned so far is the least the sweep still takes.
  const std::string time_left =
      rounds_ ? fmt::format("round {}, at least {:.0f} s left", round_, left)
              : fmt::format("about {:.0f} s left", left);
  const std::string line = fmt::format(
      "[{}/{}] {}{}{} with {} threads{}, {}", done + 1, total_runs_,
      printable(next.config), next.config.empty() ? "" : ": ", next.program,
      next.team, next.warmup ? " (warm-up)" : "", time_left);
  // One column short of the edge: a full line would leave the cursor
  // waiting to wrap on some terminals.
  std::cerr << "\r\033[K" << cut_to_columns(line, columns_ - 1) << std::flush;
}

void progress_line::clear() const {
  if (shown_) std::cerr << "\r\033[K" << std::flush;
}

}  // namespace pi_compare
