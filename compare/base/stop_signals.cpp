// The handlers behind install_signal_handlers: one flag for the stop
// signals, nothing at all for the write signals.
#include "base/stop_signals.hpp"

#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "base/system_errors.hpp"

namespace pi_compare {
namespace {

volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t resized = 0;

void record_resize(int /*signal_number*/) { resized = 1; }

// The other stop signals are blocked while this runs, so the first one
// stays.
void record_stop(int signal_number) {
  if (stop_signal == 0) stop_signal = signal_number;
}

// Caught rather than ignored: an ignored signal would stay ignored in the
// programs started, a caught one is reset to its default by exec.
void do_nothing(int /*signal_number*/) {}

[[noreturn]] void fail(int signal_number) {
  throw_system_error(
      errno, "cannot install the handler of " + signal_name(signal_number));
}

void install(int signal_number, void (*handler)(int), int flags,
             bool unless_ignored) {
  struct sigaction previous {};
  if (sigaction(signal_number, nullptr, &previous) != 0) fail(signal_number);
  if (unless_ignored && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  if (sigaction(signal_number, &action, nullptr) != 0) fail(signal_number);
}

}  // namespace

const volatile std::sig_atomic_t* install_signal_handlers() {
  install(SIGINT, record_stop, 0, true);
  install(SIGTERM, record_stop, 0, true);
  // A closed terminal ends the sweep as Ctrl-C does; under nohup it stays
  // ignored.
  install(SIGHUP, record_stop, 0, true);
  install(SIGPIPE, do_nothing, SA_RESTART, false);
  install(SIGXFSZ, do_nothing, SA_RESTART, false);
  install(SIGWINCH, record_resize, SA_RESTART, false);
  return &stop_signal;
}

bool terminal_resized() {
  if (resized == 0) return false;
  resized = 0;
  return true;
}

std::string signal_name(int signal_number) {
  // The stop signals, and those a killed or crashed program meets.
  constexpr std::array<std::pair<int, const char*>, 12> names{
      {{SIGINT, "SIGINT"},
       {SIGTERM, "SIGTERM"},
       {SIGHUP, "SIGHUP"},
       {SIGPIPE, "SIGPIPE"},
       {SIGXFSZ, "SIGXFSZ"},
       {SIGKILL, "SIGKILL"},
       {SIGSEGV, "SIGSEGV"},
       {SIGABRT, "SIGABRT"},
       {SIGBUS, "SIGBUS"},
       {SIGFPE, "SIGFPE"},
       {SIGILL, "SIGILL"},
       {SIGXCPU, "SIGXCPU"}}};
  for (const auto& [number, name] : names) {
    if (number == signal_number) return name;
  }
  return "signal " + std::to_string(signal_number);
}

}  // namespace pi_compare
