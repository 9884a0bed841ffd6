// The exit statuses of pi_compare, whichever command ends with them.
#pragma once

namespace pi_compare {

enum exit_status : int {
  exit_ok = 0,             // every run held every invariant; all was written
  exit_failed = 1,         // a violation, an unwritten output, a stopped sweep
  exit_usage = 2,          // a usage error or an unreadable saved sweep
  exit_slower = 3,         // all held, but a cell is slower than its reference
  exit_signal_base = 128,  // + N when signal N ended the sweep
};

}  // namespace pi_compare
