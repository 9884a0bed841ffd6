// Reading a whole file into memory, refused beyond a size no saved sweep
// reaches and with the system's reason when it cannot be read.
#pragma once

#include <csignal>
#include <string>

namespace pi_compare {

struct capped_read {
  std::string problem;  // "" with the whole file in the text
  int stop_signal = 0;  // the stop signal that ended a wait for the file
};

// A file that keeps pi_compare waiting (a FIFO without a writer, a slow
// pipe) is given up when the stop flag rises.
capped_read read_capped(const std::string& path, std::string& text,
                        const volatile std::sig_atomic_t* stop = nullptr);

}  // namespace pi_compare
