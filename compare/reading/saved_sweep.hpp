// Reading a sweep that pi_compare saved as JSON back into the records a
// sweep is made of, refusing with one line anything it cannot vouch for.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/sweep.hpp"

namespace pi_compare {

// Far beyond any real sweep (a run takes a few kilobytes), and small enough
// that a disk image named by mistake is refused before it is read.
inline constexpr std::uint64_t saved_sweep_max_bytes = std::uint64_t{512}
                                                       << 20U;

// Exactly one of the two is set. The problem is one line, without the
// "pi_compare: " that the caller puts in front, naming the file first and
// then the field where one applies:
// "old.json: runs[3].process_seconds: expected a non-negative number, found
// -0.5".
// When the stop flag rose while the file was waited for or parsed, neither
// is set and stop_signal says which signal it was.
struct load_outcome {
  std::optional<saved_sweep> sweep;
  std::string problem;
  int stop_signal = 0;
};

// Reads every schema_version from 1 to json_schema_version and ignores fields
// it does not know. No exception escapes; a path that cannot be read gives
// the system's reason. The file's JSON is held to the bounds of
// reading/bounded_json.hpp: a key given twice in one object, nesting no
// sweep has, or more values than a sweep of its size holds is refused
// before it is built, and running out of memory is a problem naming the
// file. A rising stop flag gives up the wait for a FIFO or a pipe, and the
// parse.
load_outcome read_saved_sweep(const std::string& path,
                              const volatile std::sig_atomic_t* stop = nullptr);

// The same for text already in memory; name stands for the file in messages.
load_outcome parse_saved_sweep(
    std::string_view text, const std::string& name,
    const volatile std::sig_atomic_t* stop = nullptr);

// Every file in turn: all the sweeps, or the first file's problem (or the
// stop signal).
struct load_outcomes {
  std::vector<saved_sweep> sweeps;
  std::string problem;
  int stop_signal = 0;
};
// The files to read, each once: a path naming a file named before, under
// any spelling (the same device and inode), is left out, and notes says so
// for each. A path that names no file stays, for its loading to say why.
std::vector<std::string> each_file_once(const std::vector<std::string>& paths,
                                        std::vector<std::string>& notes);

load_outcomes read_saved_sweeps(
    const std::vector<std::string>& paths,
    const volatile std::sig_atomic_t* stop = nullptr);

}  // namespace pi_compare
