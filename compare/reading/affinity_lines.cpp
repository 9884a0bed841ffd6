// Reading the runtime's affinity lines out of a run's output.
#include "reading/affinity_lines.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace pi_compare {
namespace {

// CPU numbers beyond any kernel's: a range reaching past it is not read,
// so that a line cannot make us list billions.
constexpr int cpu_number_limit = 1 << 16;

// The runtime's words, and the name it prints them after on a line.
constexpr char runtime_topology_error[] = "Error reading core/socket topology";
// Kept apart from the words themselves because runtime_cannot_place matches both together, while
// the reason given to the user quotes only the words.
constexpr char runtime_error_prefix[] = "libgomp: ";

// Cut from affinity_format at its first '%', giving "pi_compare place: thread ", so the text
// looked for follows the format asked for.
constexpr std::string_view prefix() {
  const std::string_view format = affinity_format;
  return format.substr(0, format.find('%'));
}

// A whole number at the front of text, taken off it.
std::optional<int> take_number(std::string_view& text) {
  int value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reads "-5" as a number, so a minus sign is refused by hand. front() is reached only
  // once a character has been consumed, so text is not empty there.
  if (error != std::errc() || end == text.data() || text.front() == '-' ||
      text.front() == '+') {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// On a mismatch text stays untouched, which lets cpu_list try "-" first and then ",".
bool take_word(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

// "0-3,8" into 0, 1, 2, 3, 8, sorted and each once.
std::optional<std::vector<int>> cpu_list(std::string_view text) {
  std::vector<int> cpus;
  while (true) {
    const std::optional<int> first = take_number(text);
    if (!first || *first >= cpu_number_limit) return std::nullopt;
    int last = *first;
    if (take_word(text, "-")) {
      const std::optional<int> end = take_number(text);
      if (!end || *end < *first || *end >= cpu_number_limit) {
        return std::nullopt;
      }
      last = *end;
    }
    for (int cpu = *first; cpu <= last; ++cpu) cpus.push_back(cpu);
    // The list may end only after a number or range: in "0-3," the comma is taken, and the next
    // take_number fails on the empty rest.
    if (text.empty()) break;
    if (!take_word(text, ",")) return std::nullopt;
  }
  // unique drops only neighbouring duplicates, so the sort must come first: "8,0-3,2" becomes 0,
  // 1, 2, 3, 8.
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

// "thread 2 of 4, CPUs 0-3,8" after the prefix.
std::optional<thread_affinity> read_line(std::string_view text) {
  thread_affinity line;
  if (!take_word(text, prefix())) return std::nullopt;
  const std::optional<int> thread = take_number(text);
  if (!thread || !take_word(text, " of ")) return std::nullopt;
  const std::optional<int> team = take_number(text);
  if (!team || !take_word(text, ", CPUs ")) return std::nullopt;
  std::optional<std::vector<int>> cpus = cpu_list(text);
  if (!cpus) return std::nullopt;
  line.thread = *thread;
  line.team = *team;
  line.cpus = std::move(*cpus);
  return line;
}

}  // namespace

// sysconf returns -1 on failure, which becomes 1 here.
long machine_cpu_count() { return std::max(sysconf(_SC_NPROCESSORS_CONF), 1L); }

bool runtime_cannot_place(std::string_view err) {
  const std::string line =
      std::string(runtime_error_prefix) + runtime_topology_error;
  // A match inside a longer line does not end the search, since a later one may still fill its
  // whole line.
  for (std::size_t at = err.find(line); at != std::string_view::npos;
       at = err.find(line, at + 1)) {
    const std::size_t end = at + line.size();
    if ((at == 0 || err[at - 1] == '\n') &&
        (end == err.size() || err[end] == '\n')) {
      return true;
    }
  }
  return false;
}

std::string runtime_cannot_place_reason() {
  return std::string(
             "the OpenMP runtime could not read the machine's cores (\"") +
         runtime_topology_error + "\")";
}

void take_affinity_lines(std::string& text, affinity_lines& found) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t newline = text.find('\n', start);
    // The newline belongs to the line, so kept lines are copied byte for byte, including a last
    // one without a newline.
    const std::size_t end =
        newline == std::string::npos ? text.size() : newline + 1;
    const std::string_view line(text.data() + start, end - start);
    if (line.substr(0, prefix().size()) == prefix()) {
      std::string_view content = line;
      if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
      if (std::optional<thread_affinity> read = read_line(content)) {
        // A line counts whole or not at all. With a team of 4 on 8 CPUs the limit is 32: four
        // lines of 8 fit, a fifth is only counted.
        if (found.kept_cpus + read->cpus.size() > found.cpu_limit()) {
          ++found.lines_past_limit;
        } else {
          // Added before the move below, which empties the list being counted.
          found.kept_cpus += read->cpus.size();
          found.threads.push_back(std::move(*read));
        }
      } else {
        found.unreadable.emplace_back(content);
      }
    } else {
      kept.append(line);
    }
    start = end;
  }
  // Replaced only after the loop, because line and content are views into the old text.
  text = std::move(kept);
}

}  // namespace pi_compare
