/*
 * Runs a program with a chosen team size and reduces its output to a verdict and the values tests
 * compare. The parse comes first, then the variant, then the greetings, and a problem at one step
 * skips the later ones. On failure the whole output joins the message, while computed_pi_line and
 * result keep their defaults.
 */
#include "program_output.hpp"

namespace pi_test {

pi_compare::child_result run_with_team(const std::string& path, int threads) {
  pi_compare::child_options options;
  options.env["OMP_NUM_THREADS"] = std::to_string(threads);
  return pi_compare::run_child(path, options);
}

checked_output check_output(const std::string& out, frame_variant variant) {
  checked_output checked;
  const pi_compare::parse_outcome parsed = pi_compare::parse_report(out);
  if (!parsed.report) {
    checked.problem = parsed.problem;
  } else if (parsed.report->variant != variant) {
    checked.problem = variant == frame_variant::plain
                          ? "greeting where the notice belongs"
                          : "notice where the greeting belongs";
  } else if (variant == frame_variant::openmp) {
    checked.problem = pi_compare::check_greetings(parsed.report->greetings, 0);
    checked.team_size = static_cast<int>(parsed.report->greetings.size());
  }
  if (!checked.ok()) {
    checked.problem += "\n--- output ---\n" + out;
    return checked;
  }
  const std::size_t line = out.find("computed pi = ");
  // Without the newline but with the padding blanks, so comparisons cover the field width too.
  checked.computed_pi_line = out.substr(line, out.find('\n', line) - line);
  checked.result = parsed.report->result;
  return checked;
}

}  // namespace pi_test
