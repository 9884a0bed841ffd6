/*
 * Checks a program's output line by line against fixed patterns. check_output splits the text,
 * checks the notice or the greetings, and passes the index of the first report line to
 * check_report. The helpers return an empty string for success and fill the same checked_output,
 * so the greetings must be checked first: their team size says where the report starts.
 */
#include "report_layout.hpp"

#include <cstdlib>
#include <regex>
#include <set>

namespace pi_test {
namespace {

// A printf field of the given width holding one number: blanks to the left,
// then a number that strtod reads to the end.
bool is_number_field(const std::string& field, std::size_t width,
                     double& value) {
  if (field.size() != width) return false;
  const std::size_t digits = field.find_first_not_of(' ');
  if (digits == std::string::npos) return false;
  const char* begin = field.c_str() + digits;
  char* end = nullptr;
  value = std::strtod(begin, &end);
  // Refuses text with no number at its start and anything left after it: "1.5x" stops at the x,
  // and a left-aligned "1.5  " at the blank.
  return end != begin && *end == '\0';
}

std::string check_report(const std::vector<std::string>& lines,
                         std::size_t first, frame_variant variant,
                         checked_output& checked) {
  static const std::regex pi_line("computed pi = (.{24})");
  static const std::regex cpu_line("CPU time \\(clock\\) {16}= (.{12}) sec");
  static const std::regex wtime_line(
      "wall clock time \\(omp_get_wtime\\) = (.{12}) sec");
  static const std::regex timeofday_line(
      "wall clock time \\(gettimeofday\\)  = (.{12}) sec");

  std::vector<const std::regex*> expected{&pi_line, &cpu_line};
  if (variant == frame_variant::openmp) expected.push_back(&wtime_line);
  expected.push_back(&timeofday_line);

  // The subtraction cannot wrap: first is 1 in a text of at least one line, or the number of
  // greeting lines already matched.
  if (lines.size() - first != expected.size()) {
    return "expected " + std::to_string(expected.size()) +
           " report lines, found " + std::to_string(lines.size() - first);
  }
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const std::string& line = lines[first + k];
    std::smatch match;
    double value = 0.0;
    const std::size_t width = k == 0 ? 24 : 12;
    if (!std::regex_match(line, match, *expected[k]) ||
        !is_number_field(match[1].str(), width, value)) {
      return "malformed report line " + std::to_string(k + 1) + ": '" + line +
             "'";
    }
    if (k == 0) {
      checked.computed_pi_line = line;
      checked.result = value;
    } else if (value < 0.0) {
      return "negative time: '" + line + "'";
    }
  }
  return {};
}

std::string check_greeting(const std::vector<std::string>& lines,
                           checked_output& checked) {
  static const std::regex greeting(
      "Hello World from thread = (\\d+) of threads (\\d+)");
  std::set<int> threads_seen;
  std::size_t k = 0;
  std::smatch match;
  // Ends at the first line that is not a greeting. One that comes later is counted as a report
  // line and fails there.
  for (; k < lines.size() && std::regex_match(lines[k], match, greeting); ++k) {
    const int thread = std::stoi(match[1].str());
    const int team = std::stoi(match[2].str());
    if (k > 0 && team != checked.team_size) {
      return "greeting lines disagree on the team size: '" + lines[k] + "'";
    }
    checked.team_size = team;
    if (!threads_seen.insert(thread).second) {
      return "thread " + std::to_string(thread) + " greeted twice";
    }
  }
  const int greeted = static_cast<int>(k);
  if (greeted == 0) return "no greeting line";
  // The numbers are distinct and not negative, so a count equal to the team size and a largest
  // number one below it leave exactly 0 to team - 1. Threads 0, 1 and 3 of 3 fail on the largest.
  // The set is not empty here, as rbegin needs.
  if (greeted != checked.team_size ||
      *threads_seen.rbegin() != checked.team_size - 1) {
    return std::to_string(greeted) + " greeting lines for a team of " +
           std::to_string(checked.team_size);
  }
  return {};
}

}  // namespace

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline adds no empty line: "a\nb\n" gives two lines, while "a\n\n" gives "a" and an
  // empty one.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

checked_output check_output(const std::string& out, frame_variant variant) {
  checked_output checked;
  // The empty test must come first, as back() needs a character. Passing both also means there is
  // a first line for front() below.
  if (out.empty() || out.back() != '\n') {
    checked.problem = "output does not end in a newline";
    return checked;
  }
  const std::vector<std::string> lines = split_lines(out);
  std::size_t report_start = 1;
  if (variant == frame_variant::plain) {
    if (lines.front() != "This program is not compiled with OpenMP") {
      checked.problem = "missing notice, first line: '" + lines.front() + "'";
    }
  } else {
    checked.problem = check_greeting(lines, checked);
    report_start = static_cast<std::size_t>(checked.team_size);
  }
  // Skipped after a bad greeting, when team_size may not match the lines present and report_start
  // would be wrong.
  if (checked.ok()) {
    checked.problem = check_report(lines, report_start, variant, checked);
  }
  if (!checked.ok()) checked.problem += "\n--- output ---\n" + out;
  return checked;
}

}  // namespace pi_test
