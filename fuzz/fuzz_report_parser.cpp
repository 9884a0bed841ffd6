// Any bytes as a program's output: a refusal must be one printable line that
// names a line of the input, and an accepted report must be exactly what the
// programs' printf calls write for the values read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "reading/report_parser.hpp"

namespace {

// Aborting makes a broken property a crash, so the fuzzer keeps the input that showed it.
void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", property);
  std::abort();
}

// The programs' own formats, spelt out again here so that the parser is
// checked against them rather than against itself.
std::string printed(const char* format, double value) {
  // Roomy enough for each format used here; snprintf would cut a longer line short and still end
  // it with a NUL. The return copies the characters into a string before the buffer goes.
  std::vector<char> text(128);
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

// Rebuilds the whole output from the parsed values alone, in the order the programs print it.
// Lines that only one variant has depend on what was read.
std::string rendered(const pi_compare::parsed_report& report) {
  std::string out;
  if (report.variant == pi_compare::frame_variant::plain) {
    out += "This program is not compiled with OpenMP\n";
  }
  for (const pi_compare::greeting_line& greeting : report.greetings) {
    std::vector<char> line(96);
    std::snprintf(line.data(), line.size(),
                  "Hello World from thread = %d of threads %d\n",
                  greeting.thread, greeting.team);
    out += line.data();
  }
  out += printed("computed pi = %24.16g\n", report.result);
  out += printed("CPU time (clock)                = %12.4g sec\n",
                 report.cpu_seconds);
  if (report.wtime_seconds) {
    out += printed("wall clock time (omp_get_wtime) = %12.4g sec\n",
                   *report.wtime_seconds);
  }
  out += printed("wall clock time (gettimeofday)  = %12.4g sec\n",
                 report.timeofday_seconds);
  return out;
}

// The caller must have seen that the report is there, since it is dereferenced at once.
void check_accepted(const pi_compare::parse_outcome& parsed,
                    std::string_view out) {
  const pi_compare::parsed_report& report = *parsed.report;
  require(parsed.problem.empty() && parsed.problem_line == 0,
          "an accepted report comes with no problem");
  const bool openmp = report.variant == pi_compare::frame_variant::openmp;
  require(openmp == !report.greetings.empty(),
          "greetings exactly in the OpenMP variant");
  require(openmp == report.wtime_seconds.has_value(),
          "omp_get_wtime exactly in the OpenMP variant");
  // signbit also refuses -0, which a comparison with zero would let through.
  const auto is_time = [](double seconds) {
    return std::isfinite(seconds) && !std::signbit(seconds);
  };
  require(std::isfinite(report.result), "a finite result");
  require(is_time(report.cpu_seconds) && is_time(report.timeofday_seconds) &&
              (!report.wtime_seconds || is_time(*report.wtime_seconds)),
          "finite times, none negative");
  // The strongest check here: every byte must match, so an altered space, an extra digit or
  // trailing text that the parser overlooked shows up. An unpadded "computed pi = 3" would come
  // back with 23 more spaces.
  require(rendered(report) == out,
          "an accepted report is what printf writes for its values");
  // The same 16 digits as in the report's line, but without the padding to 24 characters.
  const std::string result = printed("%.16g", report.result);
  require(report.result_text == result, "result_text is the value printed");
  // Only that it returns: the team the lines claim may be any int.
  static_cast<void>(pi_compare::check_greetings(report.greetings, 0));
}

void check_refused(const pi_compare::parse_outcome& parsed,
                   std::string_view out) {
  // One more than the newlines, so a refusal may point just past the end, as when a line is
  // missing. Two complete lines allow 1 to 3, and empty output allows only 1.
  std::size_t lines = 1;
  for (const char c : out) lines += c == '\n' ? 1 : 0;
  require(parsed.problem_line >= 1 && parsed.problem_line <= lines,
          "a refusal names a line of the output, or the one after it");
  const std::string lead = "line " + std::to_string(parsed.problem_line) + ": ";
  // The longer size makes sure that a reason follows the line number.
  require(parsed.problem.compare(0, lead.size(), lead) == 0 &&
              parsed.problem.size() > lead.size(),
          "a refusal starts with its line and gives a reason");
  for (const char c : parsed.problem) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative. The range
    // also shuts out newlines, which keeps the refusal on one line.
    const auto byte = static_cast<unsigned char>(c);
    require(byte >= 0x20U && byte < 0x7FU, "a refusal is printable ASCII");
  }
}

}  // namespace

// The parser gets the bytes in place, NULs included, because the view carries its own length.
// Whether a report came back decides which set of properties applies.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const std::string_view out(reinterpret_cast<const char*>(data), size);
  const pi_compare::parse_outcome parsed = pi_compare::parse_report(out);
  if (parsed.report) {
    check_accepted(parsed, out);
  } else {
    check_refused(parsed, out);
  }
  return 0;
}
