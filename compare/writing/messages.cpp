// Messages on standard error.
#include "writing/messages.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <iostream>
#include <string_view>

#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "base/stop_signals.hpp"
#include "writing/figure_text.hpp"

namespace pi_compare {
namespace {

// At most max_lines of text, each indented and printable.
std::string indented(const std::string& text, std::size_t max_lines) {
  // Walks the text by position: start is the first byte not yet copied, and each turn takes one
  // line up to its newline, so the cut falls between lines and never inside one.
  std::string out;
  std::size_t start = 0;
  for (std::size_t lines = 0; start < text.size() && lines < max_lines;
       ++lines) {
    // A last line without a newline makes find return npos; the minimum turns that into the text's
    // end, and start then steps past it and ends the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += "    " + printable_lines(text.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  // Only the line limit can leave start inside the text. "a\n" has size 2 and ends with start at
  // 2, so a closing newline alone brings no dots.
  if (start < text.size()) out += "    ...\n";
  return out;
}

}  // namespace

void say(const std::string& message) {
  std::cerr << "pi_compare: " << message << '\n';
}

void say_each(const std::vector<std::string>& messages) {
  for (const std::string& message : messages) say(message);
}

void warn_each(const std::vector<std::string>& warnings, bool coloured) {
  // On a terminal each warning wraps to its width as the tables do; to a
  // file or a pipe it stays one line, for scripts to read a line a warning.
  const std::size_t width = terminal_columns(STDERR_FILENO);
  const std::string head = "pi_compare: ";
  for (const std::string& warning : warnings) {
    std::string text = head;
    text += "warning: ";
    text += warning;
    if (width > 0) {
      text = wrapped(text, width, 0, 2);
      // The wrapped text's closing newline goes, because the colour reset must come before it and
      // the output below adds one itself.
      text.pop_back();
    }
    // Colour is added after wrapping, so the escape bytes do not count towards the width.
    // Inserting at the head's length leaves "pi_compare: " uncoloured.
    if (coloured) {
      text.insert(head.size(), "\033[33m");
      text += "\033[0m";
    }
    std::cerr << text << '\n';
  }
}

// The two tests are independent: a sweep that was both interrupted and stopped by an error gets
// both lines, and one that ran to its end gets none.
void report_early_end(const sweep_outcome& outcome) {
  if (outcome.interrupted()) {
    say(fmt::format(
        "interrupted by {} after {} of {}; writing what was "
        "collected",
        signal_name(outcome.interruption_signal), outcome.runs.size(),
        count_phrase(outcome.planned_runs, "run")));
  }
  if (!outcome.error.empty()) {
    say(fmt::format("the sweep stopped after {} of {}: {}", outcome.runs.size(),
                    count_phrase(outcome.planned_runs, "run"),
                    printable(outcome.error)));
  }
}

void report_violations(const std::vector<violation>& violations,
                       const std::vector<run_record>& runs) {
  for (const violation& found : violations) {
    // A violation names its run by index into runs, so the caller must pass the same list the
    // violations were found in; at() throws on an index past its end.
    const run_record& run = runs.at(found.run);
    std::cerr << fmt::format("pi_compare: FAILED {}: {}, run {}: {}\n",
                             found.invariant,
                             cell_words(run.plan.program, run.plan.team),
                             run.order, printable(found.detail));
    if (!run.child.out.empty()) {
      std::cerr << "  stdout:\n" << indented(run.child.out, 40);
    }
    if (!run.child.err.empty()) {
      std::cerr << "  stderr:\n" << indented(run.child.err, 20);
    }
  }
}

int refuse_without_descriptors() {
  constexpr std::string_view message =
      "pi_compare: a standard descriptor is closed and /dev/null cannot be "
      "opened in its place\n";
  // Plain write needs no stream to be usable. Standard output is tried only when standard error
  // refuses the message, and that second result is dropped, since the exit status is returned
  // either way.
  if (write(STDERR_FILENO, message.data(), message.size()) < 0) {
    [[maybe_unused]] const ssize_t ignored =
        write(STDOUT_FILENO, message.data(), message.size());
  }
  return exit_failed;
}

}  // namespace pi_compare
