// Messages on standard error.
#include "writing/messages.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <iostream>
#include <string_view>

#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "base/stop_signals.hpp"
#include "writing/terminal_colour.hpp"

namespace pi_compare {

void say(const std::string& message) {
  std::cerr << "pi_compare: " << message << '\n';
}

void say_each(const std::vector<std::string>& messages) {
  for (const std::string& message : messages) say(message);
}

void warn_each(const std::vector<std::string>& warnings, bool coloured) {
  for (const std::string& warning : warnings) {
    say(warning_text("warning: " + warning, coloured));
  }
}

void report_early_end(const sweep_outcome& outcome) {
  if (outcome.interrupted()) {
    say(
        fmt::format("interrupted by {} after {} of {} runs; writing what was "
                    "collected",
                    signal_name(outcome.interruption_signal),
                    outcome.runs.size(), outcome.planned_runs));
  }
  if (!outcome.error.empty()) {
    say(fmt::format("the sweep stopped after {} of {} runs: {}",
                    outcome.runs.size(), outcome.planned_runs,
                    printable(outcome.error)));
  }
}

int refuse_without_descriptors() {
  constexpr std::string_view message =
      "pi_compare: a standard descriptor is closed and /dev/null cannot be "
      "opened in its place\n";
  if (write(STDERR_FILENO, message.data(), message.size()) < 0) {
    [[maybe_unused]] const ssize_t ignored =
        write(STDOUT_FILENO, message.data(), message.size());
  }
  return exit_failed;
}

}  // namespace pi_compare
