// Counting critical entries: where the counter lies beside a build's
// programs, whether that build's OpenMP runtime can load it, and reading
// what it counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pi_compare {

struct counting_choice {
  std::string counter;  // the counter to load into the counting runs, or ""
  std::string note;     // why this build is not counted, when it is worth
                        // saying; "" otherwise
};

// The counter's place beside the programs of bin_dir, as a build lays it
// out and an installation keeps it.
std::string counter_beside(const std::string& bin_dir);

// Decided from the sweep's programs built with OpenMP in bin_dir: the
// runtime their dynamic section names (GCC's has no tool interface, LLVM's
// has one), and whether the counter lies beside them. A program whose
// runtime cannot be read from the file (a script, a static link) is tried,
// when the counter is there, and says by the count it writes or not.
counting_choice choose_counting(const std::string& bin_dir,
                                const std::vector<std::string>& programs);

// The count in what the counter wrote ("critical entries: N\n"), or
// nullopt for anything else (no file: the runtime loaded no tool).
std::optional<std::int64_t> read_count(const std::string& text);

}  // namespace pi_compare
