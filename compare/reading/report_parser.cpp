// Reads a program's output back by hand, line by line: a team of thousands
// of threads greets thousands of times, and every number must be exactly
// what the program's printf call writes for it.
#include "reading/report_parser.hpp"

#include "base/printable_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <system_error>

namespace pi_compare {
namespace {

constexpr std::string_view notice = "This program is not compiled with OpenMP";
constexpr std::string_view greeting_lead = "Hello World from thread = ";
constexpr std::string_view greeting_middle = " of threads ";
constexpr std::string_view seconds_unit = " sec";

// Enough to recognise a line by, short enough for a message of one line.
constexpr std::size_t longest_quote = 160;

bool starts_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

// An excerpt of program output inside quotes, made printable ASCII: every
// other byte, and the backslash so that the escapes stay unambiguous, becomes
// \xNN.
std::string excerpt(std::string_view text) {
  const std::size_t shown = std::min(text.size(), longest_quote);
  escape_rules rules;
  rules.utf8 = false;
  rules.backslash = true;
  std::string out = "'" + escaped(text.substr(0, shown), rules) + "'";
  if (shown < text.size()) {
    out += " (and " + std::to_string(text.size() - shown) + " bytes more)";
  }
  return out;
}

// The programs' own conversions, with literal formats so that the compiler
// checks them.
std::string printed_int(int value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%d", value);
  return text.data();
}

std::string printed_result(double value) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%24.16g", value);
  return text.data();
}

std::string printed_seconds(double value) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%12.4g", value);
  return text.data();
}

// A leading '+' is taken off before reading, so that "+1" is refused for
// not being how printf writes 1 rather than for not being a number.
std::string_view without_plus(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return text;
}

// Why a number in the output is refused; printed is what printf writes for
// the value read, when there is one and the text differs from it.
struct number_problem {
  std::string reason;
  std::string printed;

  [[nodiscard]] bool empty() const { return reason.empty(); }
  [[nodiscard]] std::string described(std::string_view shown,
                                      std::string_view unit) const {
    std::string text = reason + ": " + excerpt(shown);
    if (!printed.empty()) {
      text += ", where printf writes " + excerpt(printed + std::string(unit));
    }
    return text;
  }
};

// Why text is not what "%d" prints for an int, or nothing.
number_problem read_printed_int(std::string_view text, int& value) {
  const std::string_view digits = without_plus(text);
  const char* const end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (error == std::errc::result_out_of_range) {
    return {"out of the range of int", {}};
  }
  if (error != std::errc() || stop != end) return {"not a whole number", {}};
  if (std::string printed = printed_int(value); printed != text) {
    return {"not as printf's %d writes it", printed};
  }
  return {};
}

struct value_line {
  std::string_view label;  // how refusals name the line
  std::string_view lead;   // everything before the value
  std::string_view conversion;
  std::string (*print)(double);
  bool is_time;
};

constexpr value_line result_line{"computed pi", "computed pi = ", "%24.16g",
                                 printed_result, false};
constexpr value_line cpu_line{"CPU time",
                              "CPU time (clock)                = ", "%12.4g",
                              printed_seconds, true};
constexpr value_line wtime_line{"wall clock time (omp_get_wtime)",
                                "wall clock time (omp_get_wtime) = ", "%12.4g",
                                printed_seconds, true};
constexpr value_line timeofday_line{
    "wall clock time (gettimeofday)",
    "wall clock time (gettimeofday)  = ", "%12.4g", printed_seconds, true};

constexpr std::array<const value_line*, 4> openmp_lines{
    &result_line, &cpu_line, &wtime_line, &timeofday_line};
constexpr std::array<const value_line*, 3> plain_lines{&result_line, &cpu_line,
                                                       &timeofday_line};

// Why field is not what the line's conversion prints for a finite value
// (and, for a time, one that is not negative), or nothing. A value printf
// could write, such as "nan" or "-0", is refused for what it is.
number_problem read_printed_value(std::string_view field,
                                  const value_line& line, double& value) {
  std::string_view digits =
      field.substr(std::min(field.find_first_not_of(' '), field.size()));
  digits = without_plus(digits);
  const char* const end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (error == std::errc::result_out_of_range) {
    return {"out of the range of a double", {}};
  }
  if (error != std::errc() || stop != end) return {"not a decimal number", {}};
  if (!std::isfinite(value)) return {"not a finite number", {}};
  if (line.is_time && std::signbit(value)) return {"negative time", {}};
  if (std::string printed = line.print(value); printed != field) {
    return {"not as printf's " + std::string(line.conversion) + " writes it",
            printed};
  }
  return {};
}

// Why the output is refused, and at which line; thrown by the reading
// below and caught where the reading began.
struct refusal {
  std::size_t line = 0;
  std::string reason;
};

// The lines of the output one by one, each checked to end in "\n" alone.
class line_reader {
 public:
  explicit line_reader(std::string_view out) : rest_(out) {}

  [[nodiscard]] bool at_end() const { return rest_.empty(); }

  // Sets line to the next line without its "\n", refusing a line that does
  // not end in "\n" alone unless only its text is wanted.
  void next(std::string_view& line, bool check_ending = true) {
    ++number_;
    const std::size_t end = rest_.find('\n');
    const bool ended = end != std::string_view::npos;
    line = rest_.substr(0, end);
    rest_.remove_prefix(ended ? end + 1 : rest_.size());
    if (!check_ending) return;
    const std::size_t carriage_return = line.find('\r');
    if (carriage_return != std::string_view::npos &&
        carriage_return + 1 == line.size() && ended) {
      refuse(R"(ends in \r\n, where the programs end every line in \n alone)");
    }
    if (carriage_return != std::string_view::npos) {
      refuse(R"(holds a carriage return (\r), where the programs end every )"
             R"(line in \n alone)");
    }
    if (!ended) refuse(R"(the output stops without ending this line in \n)");
  }

  // Refuses the line last read, or with `ahead` the one that should follow.
  [[noreturn]] void refuse(std::string reason, bool ahead = false) const {
    throw refusal{number_ + (ahead ? 1 : 0), std::move(reason)};
  }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;  // the line last read, counting from 1
};

void read_greeting(const line_reader& lines, std::string_view line,
                   greeting_line& greeting) {
  const std::string_view numbers = line.substr(greeting_lead.size());
  const std::size_t middle = numbers.find(greeting_middle);
  if (middle == std::string_view::npos) {
    lines.refuse("greeting without \"" + std::string(greeting_middle) +
                 "\": " + excerpt(line));
  }
  const std::string_view thread = numbers.substr(0, middle);
  const std::string_view team = numbers.substr(middle + greeting_middle.size());
  if (const number_problem problem = read_printed_int(thread, greeting.thread);
      !problem.empty()) {
    lines.refuse("greeting: thread number " + problem.described(thread, ""));
  }
  if (const number_problem problem = read_printed_int(team, greeting.team);
      !problem.empty()) {
    lines.refuse("greeting: team size " + problem.described(team, ""));
  }
}

// The value of line read as the value line order[at], or refused; the
// lines after it in order tell a missing line from a garbled one.
template <typename Lines>
double read_value_line(const line_reader& lines, std::string_view line,
                       const Lines& order, std::size_t at) {
  const value_line& expected = *order[at];
  if (!starts_with(line, expected.lead)) {
    for (std::size_t later = at + 1; later < order.size(); ++later) {
      const value_line* follower = order[later];
      if (starts_with(line, follower->lead)) {
        lines.refuse("the " + std::string(expected.label) +
                     " line is missing: the " + std::string(follower->label) +
                     " line stands in its place");
      }
    }
    lines.refuse("expected the " + std::string(expected.label) +
                 " line, found " + excerpt(line));
  }
  const std::string_view shown = line.substr(expected.lead.size());
  std::string_view field = shown;
  std::string_view unit;
  if (expected.is_time) {
    if (!ends_with(shown, seconds_unit)) {
      lines.refuse(std::string(expected.label) + ": no \"" +
                   std::string(seconds_unit) +
                   "\" after the value: " + excerpt(shown));
    }
    field.remove_suffix(seconds_unit.size());
    unit = seconds_unit;
  }
  double value = 0.0;
  if (const number_problem problem = read_printed_value(field, expected, value);
      !problem.empty()) {
    lines.refuse(std::string(expected.label) + ": " +
                 problem.described(shown, unit));
  }
  return value;
}

void store(parsed_report& report, const value_line& line, double value,
           std::string_view field) {
  if (&line == &result_line) {
    report.result = value;
    report.result_text =
        std::string(field.substr(field.find_first_not_of(' ')));
  } else if (&line == &cpu_line) {
    report.cpu_seconds = value;
  } else if (&line == &wtime_line) {
    report.wtime_seconds = value;
  } else {
    report.timeofday_seconds = value;
  }
}

template <typename Lines>
void read_value_lines(line_reader& lines, std::string_view line,
                      bool line_is_read, const Lines& order,
                      parsed_report& report) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    const value_line& expected = *order[k];
    if (!line_is_read) {
      if (lines.at_end()) {
        lines.refuse("the output ends where the " +
                         std::string(expected.label) + " line belongs",
                     true);
      }
      lines.next(line);
    }
    line_is_read = false;
    const double value = read_value_line(lines, line, order, k);
    store(report, expected, value, line.substr(expected.lead.size()));
  }
  if (!lines.at_end()) {
    lines.next(line, false);
    lines.refuse("text after the report: " + excerpt(line));
  }
}

parsed_report read_report(std::string_view out) {
  line_reader lines(out);
  if (out.empty()) lines.refuse("the output is empty", true);
  parsed_report report;
  std::string_view line;
  lines.next(line);
  bool line_is_read = false;  // the line after the greetings, read already
  if (line == notice) {
    report.variant = frame_variant::plain;
  } else if (starts_with(line, greeting_lead)) {
    while (true) {
      read_greeting(lines, line, report.greetings.emplace_back());
      if (lines.at_end()) break;
      lines.next(line);
      if (!starts_with(line, greeting_lead)) {
        line_is_read = true;
        break;
      }
    }
  } else {
    lines.refuse("neither a greeting nor the notice: " + excerpt(line));
  }
  if (report.variant == frame_variant::plain) {
    read_value_lines(lines, line, line_is_read, plain_lines, report);
  } else {
    read_value_lines(lines, line, line_is_read, openmp_lines, report);
  }
  return report;
}

}  // namespace

parse_outcome parse_report(std::string_view out) {
  try {
    return {read_report(out), {}, 0};
  } catch (const refusal& problem) {
    parse_outcome outcome;
    outcome.problem_line = problem.line;
    outcome.problem =
        "line " + std::to_string(problem.line) + ": " + problem.reason;
    return outcome;
  }
}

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
  if (static_cast<int>(greetings.size()) != team) {
    return count_phrase(greetings.size(), "greeting line") + " for a team of " +
           std::to_string(team);
  }
  if (expected_team > 0 && team != expected_team) {
    return "a team of " + std::to_string(team) + " where " +
           count_phrase(static_cast<std::uint64_t>(expected_team), "thread") +
           (expected_team == 1 ? " was" : " were") + " asked for";
  }
  return {};
}

}  // namespace pi_compare
