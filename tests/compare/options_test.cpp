// pi_compare's options: every faulty value is a usage error naming its
// option, through the real program, and --help and --version fail when
// their text cannot be written.
#include "options/options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "base/printable_text.hpp"
#include "support/locations.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_test::run_compare;

// Should a case be accepted, it runs the stand-ins once each instead of the
// programs over every team size.
std::vector<std::string> briefly(std::vector<std::string> args) {
  // Each pair is a default that applies only when the case does not set that option itself.
  const std::pair<std::string, std::string> brief_sweep[] = {
      {"--bin-dir", pi_test::locations::fake_bin_dir},
      {"--threads", "1"},
      {"--runs", "1"},
      {"--warmup", "0"}};
  for (const auto& option : brief_sweep) {
    const std::string& name = option.first;
    // A prefix match recognises both spellings, "--runs" followed by its value and "--runs=3".
    const bool given = std::any_of(
        args.begin(), args.end(),
        [&name](const std::string& arg) { return arg.rfind(name, 0) == 0; });
    // Adding an option the case already holds would make it a repeat, and the error would then be
    // "given 2 times" rather than the one under test. Appending at the end leaves the case's own
    // arguments in place.
    if (!given) args.insert(args.end(), {name, option.second});
  }
  return args;
}

// Keeps what the parser returned beside the text it wrote to each stream, so a test can check all
// three. The result is either the options or an exit status.
struct parsed_here {
  pi_compare::parsed_command result;
  std::string out;
  std::string err;
};

// Calls the parser inside the test process, without starting the program, for tests that need the
// parsed values themselves.
parsed_here parse(std::vector<std::string> args) {
  // The parser expects the program's name at argv[0], as main receives it. It has to go in before
  // the pointers below are taken, because inserting moves the strings.
  args.insert(args.begin(), "pi_compare");
  std::vector<const char*> argv;
  argv.reserve(args.size());
  // These pointers refer to the strings in args, so args must neither change nor go away until the
  // parser has returned.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out;
  std::ostringstream err;
  auto result = pi_compare::parse_command_line(static_cast<int>(argv.size()),
                                               argv.data(), out, err);
  return {std::move(result), out.str(), err.str()};
}

// Runs the built program rather than calling the parser, so the exit status and the streams are
// those a user would get.
TEST(CompareOptions, EveryFaultyValueIsAUsageErrorNamingItsOption) {
  struct usage_case {
    std::vector<std::string> args;
    std::string message;  // the whole of standard error after "pi_compare: "
  };
  const std::string seconds =
      ": give a number of seconds above 0 and at most 86400 (one day)";
  // The upper end is 2 to the power 64 minus 1, the largest unsigned 64-bit value; the table below
  // also tries the number one above it.
  const std::string seed =
      ": give a whole number from 0 to 18446744073709551615";
  // Several values sit just past a limit, such as 86400.5 and 10001, and others are forms a
  // lenient number reader would take, such as 0x10, +7 or a leading blank. The last case holds a
  // raw escape character, which the message must spell out as \x1B so that it cannot act on the
  // terminal.
  const usage_case cases[] = {
      {{"--timeout", "nan"}, "--timeout 'nan'" + seconds},
      {{"--timeout", "inf"}, "--timeout 'inf'" + seconds},
      {{"--timeout", "-1"}, "--timeout '-1'" + seconds},
      {{"--timeout", "0"}, "--timeout '0'" + seconds},
      {{"--timeout", "1e300"}, "--timeout '1e300'" + seconds},
      {{"--timeout", "86400.5"}, "--timeout '86400.5'" + seconds},
      {{"--timeout", "1e999"}, "--timeout '1e999'" + seconds},
      {{"--timeout", "0x10"}, "--timeout '0x10'" + seconds},
      {{"--timeout", "5s"}, "--timeout '5s'" + seconds},
      {{"--programs", ""}, "--programs '': the value is empty"},
      {{"--json", ""}, "--json '': the value is empty"},
      {{"--csv", ""}, "--csv '': the value is empty"},
      {{"--markdown", ""}, "--markdown '': the value is empty"},
      {{"--plot", ""}, "--plot '': the value is empty"},
      {{"--bin-dir", ""}, "--bin-dir '': the value is empty"},
      {{"--threads", ""}, "--threads '': the value is empty"},
      {{"--env", ""}, "--env '': the value is empty"},
      {{"--seed", ""}, "--seed '': the value is empty"},
      {{"--runs", ""}, "--runs '': the value is empty"},
      {{"--timeout", ""}, "--timeout '': the value is empty"},
      {{"--seed", "-1"}, "--seed '-1'" + seed},
      {{"--seed", "18446744073709551616"},
       "--seed '18446744073709551616'" + seed},
      {{"--seed", "0x10"}, "--seed '0x10'" + seed},
      {{"--seed", "+7"}, "--seed '+7'" + seed},
      {{"--runs", "five"},
       "--runs 'five': give a whole number from 1 to 10000"},
      {{"--runs", "0x10"},
       "--runs '0x10': give a whole number from 1 to 10000"},
      {{"--runs", " 5"}, "--runs ' 5': give a whole number from 1 to 10000"},
      {{"--runs", "2.5"}, "--runs '2.5': give a whole number from 1 to 10000"},
      {{"--runs", "10001"},
       "--runs '10001': give a whole number from 1 to 10000"},
      {{"--warmup", "-1"},
       "--warmup '-1': give a whole number from 0 to 10000"},
      {{"--warmup", "1e3"},
       "--warmup '1e3': give a whole number from 0 to 10000"},
      {{"--runs", "2", "--runs", "3"}, "--runs given 2 times; give it once"},
      // Paths nothing can be written to, should the repeat be taken.
      {{"--json", "/nonexistent/a.json", "--json=/nonexistent/b.json"},
       "--json given 2 times; give it once"},
      {{"--threads", "1", "--threads", "2", "--threads", "4"},
       "--threads given 3 times; give it once"},
      {{"--env", "A=1", "--env", "B=2", "--env", "A=3"},
       "--env A given twice ('A=1' and 'A=3'); give each variable once"},
      {{"--programs", "pi_serial,"},
       "--programs 'pi_serial,': an empty name in the list"},
      {{"--threads", "\x1b[2J"},
       "--threads '\\x1B[2J': give team sizes from 1 to 4096 as 1,2,4 or 1-8"},
  };
  for (const usage_case& c : cases) {
    const auto run = run_compare(briefly(c.args));
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.message;
    // The whole of standard error is compared, so a second message or a usage text after the first
    // would fail the case.
    EXPECT_EQ(run.err, "pi_compare: " + c.message + "\n");
    // An empty standard output shows that the value was refused before any table was printed.
    EXPECT_EQ(run.out, "") << c.message;
  }
}

// Takes the upper ends first, then the small values. It also fixes what may be repeated: --quiet
// twice is accepted, and a program named twice is kept once.
TEST(CompareOptions, AcceptsTheWholeRangeOfEveryValue) {
  const auto parsed = parse(
      {"--timeout", "86400", "--seed", "18446744073709551615", "--runs", "010",
       "--warmup", "0", "--env", "B=2", "--env", "A=", "--unbound", "--quiet",
       "--quiet", "--programs", "pi_serial,pi_serial_plain,pi_serial"});
  // std::get below throws if the parser returned an exit status instead, so this stops the test
  // first and shows the parser's message.
  ASSERT_TRUE(
      std::holds_alternative<pi_compare::compare_options>(parsed.result))
      << parsed.err;
  const auto& options = std::get<pi_compare::compare_options>(parsed.result);
  EXPECT_EQ(options.timeout_seconds, 86400.0);
  EXPECT_EQ(options.seed, std::optional<std::uint64_t>(18446744073709551615U));
  // The leading zero in "010" does not mean octal: the value is 10, not 8.
  EXPECT_EQ(options.runs, 10);
  EXPECT_EQ(options.warmup, 0);
  using env = std::vector<std::pair<std::string, std::string>>;
  // Variables keep the order of the command line, B before A, and "A=" is a valid setting with an
  // empty value.
  EXPECT_EQ(options.env, (env{{"B", "2"}, {"A", ""}}));
  EXPECT_TRUE(options.unbound);
  EXPECT_TRUE(options.outputs.quiet);
  EXPECT_EQ(options.programs,
            (std::vector<std::string>{"pi_serial", "pi_serial_plain"}));
  // Joining the two streams checks in one step that both are empty.
  EXPECT_EQ(parsed.out + parsed.err, "");

  const auto smallest = parse({"--timeout", "1e-3", "--seed", "0"});
  ASSERT_TRUE(
      std::holds_alternative<pi_compare::compare_options>(smallest.result))
      << smallest.err;
  const auto& small = std::get<pi_compare::compare_options>(smallest.result);
  EXPECT_EQ(small.timeout_seconds, 1e-3);
  // A seed of 0 has to arrive as a value that is present; treating zero as "not given" would lose
  // the user's choice.
  EXPECT_EQ(small.seed, std::optional<std::uint64_t>(0));
  EXPECT_FALSE(small.unbound);

  // Configurations are compared with the first without any --baseline.
  const auto compared =
      parse({"--threshold", "10", "--vary", "A=1", "--vary", "A=2"});
  ASSERT_TRUE(
      std::holds_alternative<pi_compare::compare_options>(compared.result))
      << compared.err;
  // The option is a percentage and is stored as a fraction, so 10 becomes 0.10. The comparison
  // allows for the rounding of that conversion.
  EXPECT_DOUBLE_EQ(
      std::get<pi_compare::compare_options>(compared.result).threshold, 0.10);
}

// A full disk, and a descriptor open for reading only: the text is lost,
// so the run fails with the system's reason.
TEST(CompareOptions, HelpAndVersionFailWhenStandardOutputCannotBeWritten) {
  for (const char* option : {"--help", "--version"}) {
    // Writing to /dev/full fails as a full disk does, which gives the "No space left on device"
    // reason expected below.
    const auto full =
        run_compare({option}, {}, pi_compare::stdout_target::dev_full);
    EXPECT_EQ(full.exit_status, std::optional<int>(1)) << option;
    EXPECT_EQ(full.err,
              "pi_compare: cannot write standard output: No space left on "
              "device\n")
        << option;

    pi_compare::child_options read_only;
    // With sh -c the first argument after the script is $0, here the program, and the next is $1,
    // the option. 1</dev/null opens descriptor 1 for reading only, so writing to it fails. exec
    // puts the program in the shell's place, so the exit status is the program's own.
    read_only.args = {"-c", R"(exec "$0" "$1" 1</dev/null)",
                      pi_test::locations::pi_compare, option};
    read_only.timeout_seconds = 120.0;
    const auto bad = pi_compare::run_child("/bin/sh", read_only);
    EXPECT_EQ(bad.exit_status, std::optional<int>(1)) << option;
    EXPECT_EQ(bad.err,
              "pi_compare: cannot write standard output: Bad file "
              "descriptor\n")
        << option;
  }
}

TEST(CompareOptions, HelpNamesTheUnboundFlagAndEveryLimit) {
  const auto help = parse({"--help"});
  const int* status = std::get_if<int>(&help.result);
  // The pointer is null when the result holds options instead of a status, so it is checked before
  // being read.
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(*status, 0);
  // Words, whatever line breaks the wrapping put between them.
  std::string words;
  for (const char c : help.out) {
    const bool blank = c == ' ' || c == '\n';
    // Runs of blanks and line breaks shrink to one space, and leading ones are dropped: "at most",
    // a line break, four spaces and "86400" become "at most 86400". Without this a phrase split by
    // the wrapping would not be found below.
    if (!blank || (!words.empty() && words.back() != ' ')) {
      words += blank ? ' ' : c;
    }
  }
  for (const char* text :
       {"--unbound", "set no OMP_PROC_BIND and OMP_PLACES", "1 to 10000",
        "0 to 18446744073709551615", "at most 86400", "from 1 to 4096"}) {
    EXPECT_NE(words.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(help.err, "");
}

TEST(CompareOptions, EveryCommandNamesTheNearestOptionOrCommand) {
  struct typo_case {
    std::vector<std::string> args;
    std::string said;  // the whole of standard error
  };
  // Each message names the command it belongs to and points at that command's own help. The last
  // case has no option near enough to --runs, so it offers no suggestion at all.
  const typo_case cases[] = {
      {{"reprot", "a.json"},
       "pi_compare: unknown command 'reprot'; did you mean report? (see "
       "--help)"},
      {{"report", "a.json", "--refrence"},
       "pi_compare: report: unknown option '--refrence'; did you mean "
       "--reference? (see report --help)"},
      {{"slurm", "--out", "d", "--tread", "2"},
       "pi_compare: slurm: unknown option '--tread'; did you mean --threads? "
       "(see slurm --help)"},
      {{"report", "a.json", "--runs", "3"},
       "pi_compare: report: unknown option '--runs' (see report --help)"},
  };
  for (const typo_case& c : cases) {
    // The arguments go in without briefly(), because the options it adds are for a sweep: report,
    // for one, rejects --runs as unknown, which would change the message under test.
    const auto run = run_compare(c.args);
    EXPECT_EQ(run.exit_status, std::optional<int>(2)) << c.said;
    EXPECT_EQ(run.err, c.said + "\n");
    EXPECT_EQ(run.out, "") << c.said;
  }
}

// The table of saved sweeps is shown as a sweep's is: every column, and
// colour only when asked for.
TEST(CompareOptions, ReportTakesTheSweepsDisplayOptions) {
  const pi_test::scratch_folder scratch;
  const std::string saved = scratch.file("x.json");
  // The reports below all read this file, so nothing after this point means anything unless the
  // sweep succeeded.
  ASSERT_EQ(run_compare(briefly({"--json", saved})).exit_status,
            std::optional<int>(0));
  const auto compact = run_compare({"report", saved});
  const auto wide =
      run_compare({"report", saved, "--wide", "--color", "never"});
  ASSERT_EQ(wide.exit_status, std::optional<int>(0)) << wide.err;
  EXPECT_EQ(wide.err, "");
  // Differing from the compact table shows that --wide took effect and was not merely accepted.
  EXPECT_NE(wide.out, compact.out);
  // The escape character starts every terminal colour sequence, so its absence proves the text
  // plain, and its presence in the coloured report proves the opposite.
  EXPECT_EQ(wide.out.find('\033'), std::string::npos);
  const auto coloured = run_compare({"report", saved, "--color", "always"});
  ASSERT_EQ(coloured.exit_status, std::optional<int>(0)) << coloured.err;
  EXPECT_NE(coloured.out.find('\033'), std::string::npos);
}

TEST(CompareOptions, EveryCommandsHelpIsOneLayoutWithinEightyColumns) {
  const std::vector<std::string> commands[] = {
      {"--help"}, {"report", "--help"}, {"slurm", "--help"}};
  for (const std::vector<std::string>& command : commands) {
    const auto help = run_compare(command);
    ASSERT_EQ(help.exit_status, std::optional<int>(0)) << command.front();
    std::istringstream lines(help.out);
    // No figure parted from its unit, and below "Examples:" every line a
    // command or a comment, never a comment's words on a line of their own.
    static const std::regex unit_first(R"(^ *(%|s|ms)\b)");
    bool examples = false;
    for (std::string line; std::getline(lines, line);) {
      // Measured in display columns, not bytes, because a character of several bytes may take up a
      // single column.
      EXPECT_LE(pi_compare::display_width(line), 80U) << line;
      EXPECT_FALSE(std::regex_search(line, unit_first)) << line;
      if (examples) {
        // Each line after the heading must open with one of these two prefixes, so wrapped words
        // fail here, and so would a blank line among the examples.
        EXPECT_TRUE(line.rfind("  # ", 0) == 0 ||
                    line.rfind("  pi_compare ", 0) == 0)
            << line;
      }
      // Set only after the line has been checked, so the heading itself is not tested as an
      // example; once set, it stays set to the end of the text.
      examples = examples || line == "Examples:";
    }
    // The line breaks around a heading require it to stand alone on its line, so the same word
    // inside a sentence does not count.
    for (const char* part : {"Usage:\n  pi_compare ", "\nOutputs:\n",
                             "  --json FILE ", "\nExamples:\n"}) {
      EXPECT_NE(help.out.find(part), std::string::npos)
          << command.front() << ": " << part;
    }
    EXPECT_EQ(help.err, "");
  }
}

}  // namespace
