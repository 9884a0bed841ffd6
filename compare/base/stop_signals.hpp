// The signals pi_compare catches: SIGINT, SIGTERM and SIGHUP stop a sweep
// so that what it collected is still written; SIGPIPE and SIGXFSZ make a write
// fail with an error instead of ending the process before it wrote its files;
// SIGWINCH tells the progress line the terminal's new width.
#pragma once

#include <csignal>
#include <string>

namespace pi_compare {

// Installs the handlers and returns the flag they set: 0 until the first
// SIGINT, SIGTERM or SIGHUP, then that signal's number. No SA_RESTART, so that
// a wait for a run ends at once. A stop signal that was ignored on entry (a
// background job) stays ignored. Caught signals return to their default
// in every program started, as exec resets them. Throws std::system_error
// when a handler cannot be installed.
const volatile std::sig_atomic_t* install_signal_handlers();

// The stop signal such a flag holds: its number, or 0 while none came (and
// without a flag).
inline int raised_signal(const volatile std::sig_atomic_t* flag) {
  return flag != nullptr ? *flag : 0;
}

// Whether the terminal changed size (SIGWINCH) since the last call; the
// handler is one of install_signal_handlers', restarting what it breaks.
bool terminal_resized();

// "SIGINT", "SIGTERM", ... or "signal N".
std::string signal_name(int signal_number);

}  // namespace pi_compare
