/*
 * Turns a program's printed output into a parsed_report or a one-line problem, and judges
 * separately whether its greetings make up a whole team. parse_report goes through the lines from
 * the top: the notice or a series of greetings settles the variant, and the variant settles how
 * many report lines must follow and in which order. Each report line is matched against a shared
 * table of patterns, and its captured field is converted at a fixed width. Greetings that
 * contradict each other still parse; check_greetings is what finds them.
 */
#include "report_parser.hpp"

#include <cstdlib>
#include <regex>
#include <set>

#include "whole_number.hpp"

namespace pi_compare {
namespace {

const char* const notice = "This program is not compiled with OpenMP";

// Blank lines between others are kept as empty strings, so "a\n\nb" gives three lines, and a last
// piece without a newline is kept too.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A printf field of exactly the given width holding one number, padded with
// blanks on the left.
std::optional<double> number_field(const std::string& field,
                                   std::size_t width) {
  const std::size_t digits = field.find_first_not_of(' ');
  if (field.size() != width || digits == std::string::npos) return {};
  const char* begin = field.c_str() + digits;
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // strtod stops at the first character it cannot use, so the number must reach the end of the
  // field: "    1.234500" passes at width 12, while trailing blanks or letters are refused.
  if (end == begin || *end != '\0') return {};
  return value;
}

struct report_line {
  const char* label;
  std::regex pattern;
  std::size_t width;
};

// The index is the one parse_report lists in expected and switches on, so the three must change
// together. The table is static because compiling a regex is costly; it is built on the first
// call.
const report_line& line_format(int which) {
  static const report_line formats[] = {
      {"computed pi", std::regex("computed pi = (.{24})"), 24},
      {"CPU time", std::regex("CPU time \\(clock\\) {16}= (.{12}) sec"), 12},
      {"omp_get_wtime",
       std::regex("wall clock time \\(omp_get_wtime\\) = (.{12}) sec"), 12},
      {"gettimeofday",
       std::regex("wall clock time \\(gettimeofday\\)  = (.{12}) sec"), 12},
  };
  return formats[which];
}

}  // namespace

parse_outcome parse_report(std::string_view out) {
  // A missing final newline is taken as output that was cut short.
  if (out.empty() || out.back() != '\n') {
    return {{}, "output does not end in a newline"};
  }
  const std::vector<std::string> lines =
      split_lines(out.substr(0, out.size() - 1));
  parsed_report report;

  static const std::regex greeting(
      "Hello World from thread = (\\d+) of threads (\\d+)");
  // Index of the first line not yet consumed; what is left after the greetings or the notice must
  // be the report.
  std::size_t next = 0;
  if (lines.front() == notice) {
    report.variant = frame_variant::plain;
    next = 1;
  } else {
    std::smatch match;
    for (;
         next < lines.size() && std::regex_match(lines[next], match, greeting);
         ++next) {
      const std::optional<int> thread = whole_number(match[1].str());
      const std::optional<int> team = whole_number(match[2].str());
      if (!thread || !team) {
        return {{}, "thread number out of range: '" + lines[next] + "'"};
      }
      report.greetings.push_back({*thread, *team});
    }
    if (report.greetings.empty()) {
      return {{}, "neither a greeting nor the notice: '" + lines.front() + "'"};
    }
  }

  // Only the notice sets variant; after greetings it keeps its initial value. The plain variant
  // has no omp_get_wtime line, so index 2 is left out and three lines are expected instead of
  // four.
  const std::vector<int> expected = report.variant == frame_variant::openmp
                                        ? std::vector<int>{0, 1, 2, 3}
                                        : std::vector<int>{0, 1, 3};
  // Checking the count first also keeps lines[next++] in bounds in the loop below.
  if (lines.size() - next != expected.size()) {
    return {
        {},
        "expected " + std::to_string(expected.size()) +
            " report lines after the " +
            (report.variant == frame_variant::plain ? "notice" : "greeting") +
            ", found " + std::to_string(lines.size() - next)};
  }
  for (const int which : expected) {
    const std::string& line = lines[next++];
    const report_line& format = line_format(which);
    std::smatch match;
    std::optional<double> value;
    if (std::regex_match(line, match, format.pattern)) {
      value = number_field(match[1].str(), format.width);
    }
    if (!value) {
      return {
          {},
          std::string("malformed ") + format.label + " line: '" + line + "'"};
    }
    switch (which) {
      case 0:
        report.result = *value;
        // The number as printed, without its padding; number_field has already made sure there is
        // a character that is not blank.
        report.result_text =
            match[1].str().substr(match[1].str().find_first_not_of(' '));
        break;
      case 1:
        report.cpu_seconds = *value;
        break;
      case 2:
        report.wtime_seconds = *value;
        break;
      default:
        report.timeofday_seconds = *value;
        break;
    }
  }
  return {report, {}};
}

// Returns "" when the greetings are in order. An expected_team of 0 or less skips the comparison
// with the size asked for.
std::string check_greetings(const std::vector<greeting_line>& greetings,
                            int expected_team) {
  if (greetings.empty()) return "no greeting line";
  const int team = greetings.front().team;
  std::set<int> seen;
  for (const greeting_line& line : greetings) {
    if (line.team != team) {
      return "greeting lines disagree on the team size (" +
             std::to_string(team) + " and " + std::to_string(line.team) + ")";
    }
    if (line.thread < 0 || line.thread >= team) {
      return "thread " + std::to_string(line.thread) + " greets in a team of " +
             std::to_string(team);
    }
    if (!seen.insert(line.thread).second) {
      return "thread " + std::to_string(line.thread) + " greets twice";
    }
  }
  // The numbers are distinct and within 0 to team - 1 by now, so a matching count proves that each
  // thread greeted once. Threads 0, 1 and 3 of a team of 4 fail here.
  if (static_cast<int>(greetings.size()) != team) {
    return std::to_string(greetings.size()) + " greeting lines for a team of " +
           std::to_string(team);
  }
  if (expected_team > 0 && team != expected_team) {
    return "a team of " + std::to_string(team) + " where " +
           std::to_string(expected_team) + " threads were asked for";
  }
  return {};
}

}  // namespace pi_compare
