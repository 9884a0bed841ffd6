// Loading a saved sweep: the file read within its bounds, and whatever goes
// wrong said in one line that names the file.
#include "reading/saved_sweep.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "base/owned_descriptor.hpp"
#include "base/printable_text.hpp"
#include "base/stop_signals.hpp"
#include "base/system_errors.hpp"
#include "reading/bounded_json.hpp"
#include "reading/json_cursor.hpp"
#include "reading/saved_document.hpp"

namespace pi_compare {
namespace {

using json = nlohmann::json;
using namespace saved_file;

// The shift turns the byte limit back into MiB: 512 << 20 bytes is shown as 512.
std::string too_large(const std::string& size) {
  return fmt::format("{}, larger than a saved sweep can be ({} MiB at most)",
                     size, saved_sweep_max_bytes >> 20U);
}

// Returns the problem, or "" with the whole file in text.
std::string read_open_file(int fd, std::string& text,
                           const volatile std::sig_atomic_t* stop,
                           int& stopped) {
  // Only a regular file has a size worth trusting before the read, so the early refusal applies to
  // that kind alone. The reservation comes after the check, which keeps it from asking for more
  // than the limit.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return system_reason(errno);
  // A directory can be opened read-only, so it has to be turned away here rather than by open.
  if (S_ISDIR(info.st_mode)) return system_reason(EISDIR);
  if (S_ISREG(info.st_mode)) {
    if (static_cast<std::uint64_t>(info.st_size) > saved_sweep_max_bytes) {
      return too_large(fmt::format("{} bytes", info.st_size));
    }
    text.reserve(static_cast<std::size_t>(info.st_size));
  }
  // Pipes and files that grow are held to the same limit while they are read.
  char buffer[1 << 16];
  for (;;) {
    // The flag is looked at before every read, and an interrupted read comes back here, so the
    // signal that broke it off is noticed before the next wait.
    stopped = raised_signal(stop);
    if (stopped != 0) return "stopped";
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_reason(errno);
    if (got == 0) return {};
    // Tested before the append, so text never grows past the limit; exactly 536870912 bytes still
    // pass.
    if (text.size() + static_cast<std::size_t>(got) > saved_sweep_max_bytes) {
      return too_large(
          fmt::format("more than {} bytes", saved_sweep_max_bytes));
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Opening a FIFO waits for its writer; a signal that stops pi_compare ends
// the wait, any other is waited through. Closed however the reading ends,
// running out of memory included.
std::string read_whole_file(const std::string& path, std::string& text,
                            const volatile std::sig_atomic_t* stop,
                            int& stopped) {
  owned_descriptor file;
  // An open cut short by a signal goes round again and meets the flag first; any other failure
  // leaves with the system's reason.
  while (!file.is_open()) {
    stopped = raised_signal(stop);
    if (stopped != 0) return "stopped";
    // O_NOCTTY keeps a terminal given as the path from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs started later.
    file.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file.is_open() && errno != EINTR) return system_reason(errno);
  }
  return read_open_file(file.get(), text, stop, stopped);
}

constexpr const char* out_of_memory =
    "needs more memory than pi_compare may have to load it";

// Said without building anything large: the message is all that is left.
load_outcome out_of_memory_naming(const std::string& name) noexcept {
  // Joining the name to the message allocates too; if that fails, a fixed text without the name is
  // used.
  try {
    return {{}, escaped(name) + ": " + out_of_memory};
  } catch (...) {
    return {{}, "a saved sweep needs more memory than pi_compare may have"};
  }
}

// nlohmann's own words, without the "[json.exception.parse_error.101] parse
// error at " in front of them.
std::string parser_words(const json::exception& error) {
  std::string detail = error.what();
  for (const char* prefix : {"parse error at ", "] "}) {
    const std::size_t at = detail.find(prefix);
    if (at != std::string::npos) {
      detail.erase(0, at + std::char_traits<char>::length(prefix));
      break;
    }
  }
  return escaped(detail, true);
}

}  // namespace

// The inner try turns each failure into its own message, going from the specific exception to the
// general: json::parse_error derives from json::exception, which derives from std::exception, so a
// different order would hide the narrower handlers. The outer try catches what the handlers throw
// while they build their messages.
load_outcome parse_saved_sweep(std::string_view text, const std::string& name,
                               const volatile std::sig_atomic_t* stop) {
  try {
    const std::string shown = escaped(name);
    try {
      // These four characters are the whitespace JSON allows; a text of length zero takes this
      // branch as well.
      if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return {{}, shown + ": empty, where a saved sweep was expected"};
      }
      const released_document document(parse_bounded(text, stop));
      return {read_document(document.get()), {}};
    } catch (const refusal& problem) {
      return {{}, shown + ": " + problem.what()};
    } catch (const parse_stopped& stopped) {
      return {{}, {}, stopped.signal};
    } catch (const json::parse_error& error) {
      // The parser counts bytes from 1 and counts the end of input as one more. A 10-byte text
      // that breaks off gives byte 11, which is past its size; a bad character inside gives 10 or
      // less.
      return {{},
              shown +
                  (error.byte > text.size()
                       ? ": ends before its JSON does (truncated?): "
                       : ": not JSON: ") +
                  parser_words(error)};
    } catch (const json::exception& error) {
      // A number beyond the range of a double, say.
      return {
          {},
          shown + ": holds JSON that cannot be read: " + parser_words(error)};
    } catch (const std::bad_alloc&) {
      return {{}, shown + ": " + out_of_memory};
    } catch (const std::exception& error) {
      return {{}, shown + ": cannot be loaded: " + escaped(error.what())};
    }
  } catch (...) {
    return out_of_memory_naming(name);
  }
}

load_outcome read_saved_sweep(const std::string& path,
                              const volatile std::sig_atomic_t* stop) {
  try {
    std::string text;
    int stopped = 0;
    const std::string problem = read_whole_file(path, text, stop, stopped);
    // Tested before the problem, since a stopped read also returns the text "stopped", which would
    // otherwise be reported as a fault of the file.
    if (stopped != 0) return {{}, {}, stopped};
    if (!problem.empty()) return {{}, escaped(path) + ": " + problem};
    return parse_saved_sweep(text, path, stop);
  } catch (...) {
    return out_of_memory_naming(path);
  }
}

// stat follows symbolic links, so a link and its target count as one file, as do two hard links.
// Given a.json, ./a.json and b.json, it keeps a.json and b.json in that order and adds one note.
std::vector<std::string> each_file_once(const std::vector<std::string>& paths,
                                        std::vector<std::string>& notes) {
  std::vector<std::string> kept;
  std::map<std::pair<dev_t, ino_t>, std::string> seen;
  for (const std::string& path : paths) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
      // emplace leaves an existing entry alone, so first->second is still the path that was named
      // first.
      const auto [first, added] =
          seen.emplace(std::pair(status.st_dev, status.st_ino), path);
      if (!added) {
        notes.push_back(
            fmt::format("report: {} is {} again; its runs are merged once",
                        printable(path), printable(first->second)));
        continue;
      }
    }
    kept.push_back(path);
  }
  return kept;
}

load_outcomes read_saved_sweeps(const std::vector<std::string>& paths,
                                const volatile std::sig_atomic_t* stop) {
  load_outcomes all;
  for (const std::string& path : paths) {
    load_outcome loaded = read_saved_sweep(path, stop);
    // Moving the sweep into the vector can run out of memory although the load succeeded; loaded
    // then becomes a problem and takes the same way out as a failed load.
    try {
      if (loaded.sweep) {
        all.sweeps.push_back(std::move(*loaded.sweep));
        continue;
      }
    } catch (const std::bad_alloc&) {
      all.sweeps.clear();  // the memory the message needs
      loaded = out_of_memory_naming(path);
    }
    // Sweeps loaded before the failure are dropped, so a caller never gets part of the list along
    // with a problem or a signal.
    all.sweeps.clear();
    all.problem = std::move(loaded.problem);
    all.stop_signal = loaded.stop_signal;
    return all;
  }
  return all;
}

}  // namespace pi_compare
