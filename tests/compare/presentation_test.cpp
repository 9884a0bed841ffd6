// What a user reads: the compact table within 100 columns, --wide's every
// column, the verdict's figures as the JSON has them, colour only on a
// terminal, "did you mean", the Markdown's alignment, the plot's colours.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "base/printable_text.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

// Each test gets a fixture object of its own, and with it a scratch folder, so files of the same
// name in two tests are never shared.
class Presentation : public testing::Test {
 protected:
  [[nodiscard]] std::string path(const std::string& name) const {
    return folder_.file(name);
  }

  // Both parameters are taken by value because the function adds to them before handing them on.
  // The result holds the exit status with standard output and standard error apart, which
  // on_a_terminal below cannot offer.
  static pi_compare::child_result run(
      std::vector<std::string> args,
      std::map<std::string, std::optional<std::string>> env = {}) {
    pi_compare::child_options options;
    args.insert(args.begin(),
                {"--bin-dir", pi_test::locations::fake_bin_dir, "--seed", "5"});
    options.args = std::move(args);
    // emplace does not replace an existing key: a NO_COLOR the test passes itself stays, and
    // otherwise an entry without a value is added.
    env.emplace("NO_COLOR", std::nullopt);
    options.env = std::move(env);
    options.timeout_seconds = 120.0;
    return pi_compare::run_child(pi_test::locations::pi_compare, options);
  }

  pi_test::scratch_folder folder_;
};

using pi_test::read_file;
using pi_test::unwrapped;

// A newline at the very end adds no empty last line, and empty text gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The aligned table's heading row: the line that starts with its first
// column's name.
std::vector<std::string> heading_cells(const std::string& out,
                                       const std::string& first) {
  for (const std::string& line : lines_of(out)) {
    // rfind from position 0 can match only at the start of the line. The added space keeps
    // "program" from matching a longer word such as "programs".
    if (line.rfind(first + " ", 0) != 0) continue;
    std::vector<std::string> cells;
    static const std::regex gap(" {2,}");
    // Submatch -1 yields the pieces between the gaps. A gap is two blanks or more, so a heading
    // with a single blank inside stays one cell.
    for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1);
         it != std::sregex_token_iterator(); ++it) {
      cells.push_back(*it);
    }
    return cells;
  }
  return {};
}

// Each case runs twice with the same arguments, the second time with --wide, so the column counts
// differ through that option alone.
TEST_F(Presentation, TheTableFitsAHundredColumnsAndWideShowsEveryColumn) {
  struct layout_case {
    const char* name;
    std::vector<std::string> args;
    const char* first_heading;
    std::size_t wide_columns;
  };
  // With several configurations the table starts with a config column, so both the heading to look
  // for and the number of wide columns depend on the case.
  const std::vector<layout_case> cases = {
      {"one configuration", {"--threads", "1,2,4,8"}, "program", 17},
      {"three configurations",
       {"--threads", "1,2", "--vary", "FAKE_FAULT=none", "--vary",
        "FAKE_FAULT=slow", "--vary", "FAKE_FAULT=placement"},
       "config",
       19},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto compact = run(c.args);
    ASSERT_EQ(compact.exit_status, std::optional<int>(0)) << compact.err;
    for (const std::string& line : lines_of(compact.out)) {
      // Width is counted as shown on screen and not in bytes: the × of the verdict is two bytes in
      // UTF-8 but takes one column.
      EXPECT_LE(pi_compare::display_width(line), 100U) << line;
    }
    EXPECT_LE(heading_cells(compact.out, c.first_heading).size(), 8U)
        << compact.out;

    std::vector<std::string> wide_args = c.args;
    wide_args.emplace_back("--wide");
    const auto wide = run(wide_args);
    ASSERT_EQ(wide.exit_status, std::optional<int>(0)) << wide.err;
    EXPECT_EQ(heading_cells(wide.out, c.first_heading).size(), c.wide_columns)
        << wide.out;
  }
}

// A figure as the verdict prints it: three significant digits.
double read_back(const std::string& text) { return std::stod(text); }

// Rounding to three significant digits is off by at most half a unit of the third. That weighs
// most just above a power of ten: 1.00 may stand for 1.005, which is 0.5 %, while 9.99 is within
// about 0.05 %.
bool agrees(double printed, double exact) {
  return std::fabs(printed - exact) <= 0.005 * std::fabs(exact);
}

// One sweep is read twice, as the text on standard output and as the JSON file, so the figures
// compared come from the same runs.
TEST_F(Presentation, TheVerdictSaysWhatTheJsonHolds) {
  const std::string json = path("sweep.json");
  const auto sweep = run({"--threads", "1,2", "--vary", "FAKE_FAULT=none",
                          "--vary", "FAKE_FAULT=slow", "--json", json});
  ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
  const auto document = nlohmann::json::parse(read_file(json));
  // The pointer leads into document, which has to stay alive and unchanged as long as it is used.
  // The loop below takes cells by reference for the same reason: the address of a copy would
  // dangle.
  const nlohmann::json* largest = nullptr;
  for (const auto& cell : document["summary"]) {
    if (cell["config"] == "FAKE_FAULT=none" &&
        cell["program"] == "pi_partial_sums" && cell["team"] == 2) {
      largest = &cell;
    }
  }
  // Stops the test before the null pointer is followed, should the summary hold no such cell.
  ASSERT_NE(largest, nullptr);

  std::smatch found;
  // The groups are the speedup, the two ends of its interval and the efficiency. The search runs
  // on the output as printed, and \s+ before the last figure lets a line break fall there.
  const std::regex partial(
      "pi_partial_sums with 2 threads: ([0-9.]+)× \\(([0-9.]+)–([0-9.]+)\\), "
      "neither faster nor slower than serial, efficiency\\s+([0-9.]+)");
  ASSERT_TRUE(std::regex_search(sweep.out, found, partial)) << sweep.out;
  EXPECT_TRUE(agrees(read_back(found[1]), (*largest)["speedup"]));
  EXPECT_TRUE(agrees(read_back(found[2]), (*largest)["speedup_ci95"][0]));
  EXPECT_TRUE(agrees(read_back(found[3]), (*largest)["speedup_ci95"][1]));
  EXPECT_TRUE(agrees(read_back(found[4]), (*largest)["efficiency"]));

  // Every cell of the slow configuration takes twice as long: all of them
  // slower, none faster.
  std::size_t slow_cells = 0;
  // The expected tally is counted from the JSON, so it follows the number of cells a configuration
  // has and needs no change when programs are added.
  for (const auto& cell : document["summary"]) {
    if (cell["config"] == "FAKE_FAULT=slow") ++slow_cells;
  }
  // The team is an optional group, so a program named without one matches too. It still takes
  // number 2, which is why the ratio is read from group 3.
  const std::regex tally(
      "FAKE_FAULT=slow against FAKE_FAULT=none: ([0-9]+) slower; the largest "
      "change: [a-z_]+( with [0-9]+ threads?)? ([0-9.]+)×");
  ASSERT_TRUE(std::regex_search(sweep.out, found, tally)) << sweep.out;
  EXPECT_EQ(std::stoul(found[1]), slow_cells);
  EXPECT_TRUE(agrees(read_back(found[3]), 2.0));
  // The stand-ins show no places and have no counter beside them: those
  // two checks were not made, and the line says so rather than "all".
  const std::string not_made =
      "; placed-as-asked not checked: no run showed its places; critical "
      "entries not counted: no critical-entry counter lies beside the "
      "programs";
  // The sentence is longer than a line and may be wrapped anywhere, so it is looked for in the
  // unwrapped text. The number of runs comes from the JSON.
  EXPECT_NE(unwrapped(sweep.out).find("8 checks held over " +
                                      std::to_string(document["runs"].size()) +
                                      " runs" + not_made),
            std::string::npos)
      << sweep.out;

  // --quiet keeps the verdict's last line alone.
  const auto quiet = run({"--threads", "1", "--quiet"});
  // Four programs, one warm-up and six counted runs each; no team of 2.
  EXPECT_EQ(
      unwrapped(quiet.out),
      "7 checks held over 28 runs; two-thread-partial-sums-steady not "
      "checked: no run of pi_partial_sums with 2 threads printed a report" +
          not_made + "\n");
}

// A program slower than serial is said as how many times slower, its
// interval turned round with it, and the direction said once per figure.
TEST_F(Presentation, ASlowdownIsSaidOnceAsTimesSlower) {
  // The test reads the slowdown from the verdict and the speedup from the JSON, then checks that
  // one is the reciprocal of the other.
  const std::string json = path("sweep.json");
  const auto sweep = run({"--programs", "pi_serial_plain,pi_locked_terms",
                          "--threads", "1,2", "--runs", "3", "--warmup", "0",
                          "--env", "FAKE_FAULT=scaling", "--json", json});
  ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
  const std::string said = unwrapped(sweep.out);
  EXPECT_EQ(said.find("slower slower"), std::string::npos) << said;
  std::smatch found;
  // The interval for 2 threads is matched but not captured, so group 4 is that team's ratio.
  // std::regex works on single chars here: the dash inside the brackets stands for its separate
  // UTF-8 bytes, and the + takes them one after another.
  const std::regex locked(
      "pi_locked_terms with 1 thread: ([0-9.]+)× \\(([0-9.]+)–([0-9.]+)\\) "
      "slower than serial, with 2 threads: ([0-9.]+)× \\([0-9.–]+\\) "
      "slower\n");
  ASSERT_TRUE(std::regex_search(said, found, locked)) << said;
  const auto document = nlohmann::json::parse(read_file(json));
  for (const auto& cell : document["summary"]) {
    if (cell["program"] != "pi_locked_terms") continue;
    const double speedup = cell["speedup"];
    // The sweep has teams 1 and 2 only, so the other branch is the cell with 2 threads, for which
    // the ratio alone was captured.
    if (cell["team"] == 1) {
      EXPECT_TRUE(agrees(read_back(found[1]), 1.0 / speedup));
      // A reciprocal swaps the ends of an interval: a speedup of 0.4 to 0.5 is a slowdown of 2.0
      // to 2.5, so the lower printed end comes from the upper end in the JSON.
      EXPECT_TRUE(agrees(read_back(found[2]),
                         1.0 / cell["speedup_ci95"][1].get<double>()));
      EXPECT_TRUE(agrees(read_back(found[3]),
                         1.0 / cell["speedup_ci95"][0].get<double>()));
    } else {
      EXPECT_TRUE(agrees(read_back(found[4]), 1.0 / speedup));
    }
  }
}

// Runs pi_compare on a pseudo-terminal (of that many columns, unless 0)
// and returns what it showed there.
std::string on_a_terminal(const std::vector<std::string>& args, bool no_color,
                          unsigned short columns = 0) {
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  // forkpty returns in both processes: 0 in the child, whose standard streams are now the new
  // terminal, and the child's id in the parent, which holds the other end. A null size leaves the
  // terminal's dimensions unset.
  const pid_t child =
      forkpty(&terminal, nullptr, nullptr, columns > 0 ? &size : nullptr);
  if (child == 0) {
    // The child alone, before it execs: no other thread reads the
    // environment.
    // NOLINTBEGIN(concurrency-mt-unsafe)
    if (no_color) {
      setenv("NO_COLOR", "1", 1);
    } else {
      // The variable may be set where the tests run, and would then turn colour off in a case that
      // expects it.
      unsetenv("NO_COLOR");
    }
    // A fixed terminal type keeps the result independent of the one the tests are started from.
    setenv("TERM", "xterm", 1);
    // NOLINTEND(concurrency-mt-unsafe)
    std::vector<char*> argv{const_cast<char*>(pi_test::locations::pi_compare)};
    // execv takes pointers to non-const char but does not write through them. The strings belong
    // to args, which outlives the call.
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    execv(pi_test::locations::pi_compare, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the test process, which exit would run and write a second time.
    _exit(127);
  }
  // Standard output and standard error arrive here mixed, in the order written, and the terminal
  // turns each newline into "\r\n".
  std::string shown;
  char buffer[4096];
  pollfd watched{terminal, POLLIN, 0};
  // The 60 seconds are for each wait, not for the whole run: a child that keeps writing is read to
  // its end, and one silent for longer ends the loop with what has come so far.
  while (poll(&watched, 1, 60000) > 0) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    // On Linux, reading this end fails with EIO once the child has closed the terminal, so a
    // negative result is the usual end of output and not only an error.
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  // Closing this end hangs up the terminal, so it comes before the wait: a child still writing
  // then has nobody to write to.
  close(terminal);
  int status = 0;
  // Collects the child so that no zombie is left. Its status is not passed on; callers judge by
  // the text alone.
  waitpid(child, &status, 0);
  return shown;
}

// The bold sequence "\033[1m" is the sign of colour. On a terminal it has to appear by default and
// vanish with either NO_COLOR or --color never.
TEST_F(Presentation, ColourOnlyOnATerminalAndNeverWithNoColor) {
  const std::vector<std::string> sweep = {
      "--bin-dir", pi_test::locations::fake_bin_dir,
      "--threads", "1,2",
      "--runs",    "6"};
  EXPECT_NE(on_a_terminal(sweep, false).find("\033[1m"), std::string::npos);
  EXPECT_EQ(on_a_terminal(sweep, true).find("\033[1m"), std::string::npos);
  std::vector<std::string> never = sweep;
  never.insert(never.end(), {"--color", "never"});
  EXPECT_EQ(on_a_terminal(never, false).find("\033[1m"), std::string::npos);

  const auto piped = run({"--threads", "1,2"});
  // The output is captured and not shown on a terminal, so not a single escape character may be in
  // it, bold or other.
  EXPECT_EQ(piped.out.find('\033'), std::string::npos);
  // An explicit always outweighs the missing terminal.
  const auto forced = run({"--threads", "1,2", "--color", "always"});
  EXPECT_NE(forced.out.find("\033[1m"), std::string::npos);
  const auto wrong = run({"--color", "sometimes"});
  // Status 2 marks a mistake on the command line, as with the mistyped names further down.
  EXPECT_EQ(wrong.exit_status, std::optional<int>(2));
  EXPECT_NE(wrong.err.find("--color 'sometimes': give auto, always or never"),
            std::string::npos);
}

// A warning wraps to the terminal as the tables do, and stays one line
// for a pipe.
TEST_F(Presentation, WarningsWrapToTheTerminal) {
  // The warning in full on one line, as a pipe gets it. The terminal's version is put together
  // again below and compared with it.
  const std::string warning =
      "pi_compare: warning: threads are unbound: a worker can land on the "
      "main thread's core and the parallel kernels then take whole scheduler "
      "ticks (compare min with median)";
  const std::vector<std::string> sweep = {
      "--bin-dir", pi_test::locations::fake_bin_dir,
      "--threads", "1",
      "--runs",    "1",
      "--unbound"};
  // Colour is off so that no escape sequences stand between the words to be compared.
  const std::string shown = on_a_terminal(sweep, true, 60);
  // Other output shares the terminal, so the warning is looked for by its first words and read
  // from there.
  const std::size_t start = shown.find("pi_compare: warning: threads");
  ASSERT_NE(start, std::string::npos) << shown;
  std::string joined;
  std::size_t at = start;
  // Continuation lines start with two blanks. The loop takes the first line whole, cuts the blanks
  // from each later one, joins them with single spaces and stops at the first line without the
  // indent.
  do {
    const std::size_t end = shown.find("\r\n", at);
    // Without a line end, end + 2 would be meaningless as the next position, so the test stops
    // here.
    ASSERT_NE(end, std::string::npos);
    const std::string line = shown.substr(at, end - at);
    EXPECT_LE(pi_compare::display_width(line), 60U) << line;
    joined += (joined.empty() ? "" : " ") + line.substr(at == start ? 0 : 2);
    at = end + 2;
  } while (shown.compare(at, 2, "  ") == 0);
  // Equality shows that wrapping broke the text only at spaces and neither lost nor repeated a
  // word.
  EXPECT_EQ(joined, warning);

  const auto piped = run({"--threads", "1", "--runs", "1", "--unbound"});
  // The newline right after the text shows that the warning was not broken up, and it is in err,
  // apart from the results.
  EXPECT_NE(piped.err.find(warning + "\n"), std::string::npos) << piped.err;
}

TEST_F(Presentation, MistypedNamesGetTheNearestValidOne) {
  struct typo_case {
    std::vector<std::string> args;
    const char* said;
  };
  // The cases cover a missing letter, swapped letters and a name joined to its value by "=", which
  // is reported without the value. --frobnicate is close to no option, so it gets a pointer to
  // --help and no guess.
  const std::vector<typo_case> cases = {
      {{"--thread", "4"}, "unknown option '--thread'; did you mean --threads?"},
      {{"--precison=2"},
       "unknown option '--precison'; did you mean --precision?"},
      {{"--jsno", "x.json"}, "unknown option '--jsno'; did you mean --json?"},
      {{"--frobnicate"}, "unknown option '--frobnicate' (see --help)"},
      {{"--programs", "pi_seral"},
       "unknown program 'pi_seral'; did you mean pi_serial? The programs are "
       "pi_serial_plain, pi_serial, pi_partial_sums and pi_locked_terms."},
  };
  for (const typo_case& c : cases) {
    const auto typo = run(c.args);
    EXPECT_EQ(typo.exit_status, std::optional<int>(2)) << c.said;
    EXPECT_NE(typo.err.find(c.said), std::string::npos) << typo.err;
    // Nothing may reach standard output when the command line is refused, so a script reading it
    // gets no half result.
    EXPECT_EQ(typo.out, "");
  }
}

// The fixture still puts --bin-dir and --seed in front, so --help has to work beside other options
// as well.
TEST_F(Presentation, HelpFitsEightyColumnsInGroupsWithExamples) {
  const auto help = run({"--help"});
  ASSERT_EQ(help.exit_status, std::optional<int>(0));
  for (const std::string& line : lines_of(help.out)) {
    EXPECT_LE(pi_compare::display_width(line), 80U) << line;
  }
  for (const char* part :
       {"pi_compare report FILE...", "What to run:", "How many runs:",
        "Outputs:", "Comparing:", "Examples:"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

// Program names read left to right in every layout, numbers on the right.
TEST_F(Presentation, MarkdownAlignsNamesLeftInEveryLayout) {
  // Three layouts are written in turn: one configuration, two configurations, and a sweep against
  // a baseline. In the alignment row "---" leaves a column at the default, left, and "---:" sets
  // it to the right.
  const std::string one = path("one.md");
  ASSERT_EQ(run({"--threads", "1,2", "--markdown", one}).exit_status,
            std::optional<int>(0));
  EXPECT_NE(read_file(one).find("| program | threads | median | speedup | "
                                "ns/entry |\n|---|---:|---:|---:|---:|"),
            std::string::npos)
      << read_file(one);

  const std::string two = path("two.md");
  ASSERT_EQ(run({"--threads", "1,2", "--vary", "FAKE_FAULT=none", "--vary",
                 "FAKE_FAULT=slow", "--markdown", two})
                .exit_status,
            std::optional<int>(0));
  // Two text columns now come first, the configuration and the program, so the numbers start at
  // the third.
  EXPECT_NE(read_file(two).find("|---|---|---:|---:|---:|---:|---:|---|"),
            std::string::npos)
      << read_file(two);

  // This sweep has to finish first: its JSON is the baseline the next one reads.
  const std::string json = path("one.json");
  ASSERT_EQ(run({"--threads", "1,2", "--json", json}).exit_status,
            std::optional<int>(0));
  const std::string against = path("against.md");
  ASSERT_EQ(run({"--threads", "1,2", "--baseline", json, "--markdown", against})
                .exit_status,
            std::optional<int>(0));
  const std::string text = read_file(against);
  // Position 0 means that the title opens the file, with nothing before it.
  EXPECT_EQ(text.rfind("# pi_compare: ", 0), 0U) << text;
  EXPECT_NE(text.find("## Verdict"), std::string::npos);
  EXPECT_NE(text.find("| program | threads | old runs |"), std::string::npos);
  EXPECT_NE(text.find("|---|---:|---:|---:|---:|---:|---:|---|---|"),
            std::string::npos)
      << text;
}

// A subset of the programs shows no column, and no legend, for a figure it
// has none of: without pi_serial_plain no speedup (said once, in the
// verdict, with why), without both entry programs no cost of an entry; and
// its heading says nothing of a program it did not run.
TEST_F(Presentation, ASubsetShowsOnlyTheFiguresItHas) {
  struct subset_case {
    const char* programs;
    bool speedup;
    bool entry_cost;
  };
  const std::vector<subset_case> cases{
      {"pi_serial,pi_partial_sums", false, false},
      {"pi_serial_plain,pi_partial_sums", true, false},
      {"pi_partial_sums,pi_locked_terms", false, true},
  };
  // Counts how often part occurs in text, so that a sentence said twice is told apart from one
  // said once.
  const auto count = [](const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  };
  for (const subset_case& c : cases) {
    SCOPED_TRACE(c.programs);
    const std::string markdown = path("subset.md");
    const auto compact = run(
        {"--threads", "1,2", "--programs", c.programs, "--markdown", markdown});
    ASSERT_EQ(compact.exit_status, std::optional<int>(0)) << compact.err;
    const auto wide =
        run({"--threads", "1,2", "--programs", c.programs, "--wide"});
    ASSERT_EQ(wide.exit_status, std::optional<int>(0)) << wide.err;
    const std::string written = read_file(markdown);
    // The list holds copies of the three outputs, so the loop tells them apart by comparing their
    // contents with wide.out and written.
    for (const std::string& text : {compact.out, wide.out, written}) {
      // The newline in front ties the match to the start of a line, so a "program" within the
      // prose above the table does not count.
      const std::size_t columns_at =
          text.find(text == written ? "\n| program |" : "\nprogram ");
      ASSERT_NE(columns_at, std::string::npos) << text;
      std::string heading = text.substr(0, columns_at);
      // The prose above the table may be wrapped, and a phrase broken over two lines would not be
      // found; blanks in place of the newlines join it again.
      std::replace(heading.begin(), heading.end(), '\n', ' ');
      // columns_at is itself a newline, so the search for the end of the row starts one character
      // later; otherwise the row would come out empty.
      const std::string columns =
          text.substr(columns_at, text.find('\n', columns_at + 1) - columns_at);
      EXPECT_EQ(columns.find("speedup") != std::string::npos, c.speedup)
          << columns;
      // Efficiency needs a speedup and has a column in the wide table only, so both conditions
      // have to hold.
      EXPECT_EQ(columns.find("efficiency") != std::string::npos,
                c.speedup && text == wide.out)
          << columns;
      EXPECT_EQ(columns.find("ns/entry") != std::string::npos, c.entry_cost)
          << columns;
      // The wide table explains both figures in one legend, while the other two outputs explain
      // the speedup alone.
      const char* speedup_legend =
          text == wide.out ? "speedup and efficiency" : "speedup: over";
      EXPECT_EQ(text.find(speedup_legend) != std::string::npos, c.speedup)
          << text;
      EXPECT_EQ(text.find("ns/entry: the cost") != std::string::npos,
                c.entry_cost)
          << text;
      EXPECT_EQ(heading.find("pi_serial_plain on the first core") !=
                    std::string::npos,
                c.speedup)
          << heading;
      // Exactly one mention when the speedup is missing: a second would repeat the verdict, and
      // none would leave the gap unexplained.
      EXPECT_EQ(count(text, "no speedup"), c.speedup ? 0U : 1U) << text;
    }
    if (!c.speedup) {
      EXPECT_NE(compact.out.find("no speedup: its reference pi_serial_plain "
                                 "was not selected (add it to --programs)"),
                std::string::npos);
    }
  }
}

// The Markdown's notes render as notes, the one marking cells short of
// --precision not as a list item, and its last line names only the exports
// written, the data each holds.
TEST_F(Presentation, MarkdownNotesAreTextAndNameOnlyTheExportsWritten) {
  struct export_case {
    std::vector<std::string> exports;
    const char* last_line;  // "" for none
  };
  const std::string json = path("sweep.json");
  const std::string csv = path("sweep.csv");
  const std::vector<export_case> cases{
      {{}, ""},
      {{"--json", json},
       "Every figure of every cell, and every run, is in the JSON export."},
      {{"--csv", csv}, "Every run is in the CSV export."},
      {{"--json", json, "--csv", csv},
       "Every figure of every cell, and every run, is in the JSON export, "
       "and every run in the CSV export."},
  };
  for (const export_case& c : cases) {
    SCOPED_TRACE(c.last_line);
    // Every case writes the same file, so the text read below is that of the latest sweep.
    const std::string markdown = path("sweep.md");
    std::vector<std::string> args{
        "--threads",        "1",           "--programs", "pi_serial",  "--env",
        "FAKE_FAULT=noisy", "--precision", "0.1",        "--max-runs", "6",
        "--markdown",       markdown};
    args.insert(args.end(), c.exports.begin(), c.exports.end());
    const auto sweep = run(args);
    ASSERT_EQ(sweep.exit_status, std::optional<int>(0)) << sweep.err;
    const std::string text = read_file(markdown);
    // A bare star and a blank at the start of a line open a Markdown list. The backslash makes it
    // a plain star, and the next check finds no bare one left.
    EXPECT_NE(text.find("\n\\* short of --precision"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\n* "), std::string::npos) << text;
    // The text after the last blank line is the final paragraph, its newline included.
    const std::string ending = text.substr(text.rfind("\n\n") + 2);
    if (*c.last_line == '\0') {
      // With no export written, the word may not appear anywhere in the file, not just at its end.
      EXPECT_EQ(text.find("export"), std::string::npos) << text;
    } else {
      EXPECT_EQ(ending, std::string(c.last_line) + "\n") << text;
    }
  }
}

// The serial kernel without OpenMP runs at every team size, but its team
// changes nothing: every output shows it as the terminal does, one row a
// configuration, and the page's rows and strips are the terminal's.
TEST_F(Presentation, EveryOutputShowsTheSerialKernelOnce) {
  const std::string markdown = path("sweep.md");
  const std::string page = path("sweep.html");
  const std::vector<std::string> sweep = {
      "--threads",       "1,2,4",      "--vary", "FAKE_FAULT=none", "--vary",
      "FAKE_FAULT=slow", "--markdown", markdown, "--html",          page};
  const auto compact = run(sweep);
  ASSERT_EQ(compact.exit_status, std::optional<int>(0)) << compact.err;
  // The second sweep names the same Markdown file and page and writes both again, so the counts
  // below are taken from what the --wide run left.
  std::vector<std::string> wide_args = sweep;
  wide_args.emplace_back("--wide");
  const auto wide = run(wide_args);
  ASSERT_EQ(wide.exit_status, std::optional<int>(0)) << wide.err;
  // Steps through the matches that do not overlap and counts them; the iterator built without
  // arguments marks the end.
  const auto count = [](const std::string& text, const std::regex& row) {
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), row),
                      std::sregex_iterator()));
  };
  // The compact and Markdown tables show only the value that varies, "none" or "slow", while the
  // wide one has the whole setting FAKE_FAULT=none. Hence a pattern for each.
  const std::regex table_row(R"(\n(none|slow) +pi_serial_plain )");
  const std::regex wide_row(R"(\nFAKE_FAULT=(none|slow) +pi_serial_plain )");
  const std::regex markdown_row(R"(\n\| (none|slow) \| pi_serial_plain \|)");
  const std::regex page_row(
      R"(<tr data-config="[^"]*" data-program="pi_serial_plain")");
  const std::regex strip(
      R"(<div class="strip" data-config="[^"]*" data-program="pi_serial_plain")");
  // Two configurations make two rows. Were the team sizes 1, 2 and 4 listed apart, there would be
  // six.
  EXPECT_EQ(count(compact.out, table_row), 2U) << compact.out;
  EXPECT_EQ(count(wide.out, wide_row), 2U) << wide.out;
  EXPECT_EQ(count(read_file(markdown), markdown_row), 2U);
  const std::string html = read_file(page);
  // The compact table, and every column a click away.
  EXPECT_EQ(count(html, page_row), 4U);
  // The page draws one strip for each configuration too, so its plots and its rows agree.
  EXPECT_EQ(count(html, strip), 2U);
}

// The cost of a critical entry has one column head wherever it is a
// column, and one name in full wherever it is said, --help too.
TEST_F(Presentation, EveryOutputNamesTheCostOfACriticalEntryAlike) {
  // Two sweeps and --help give the five texts compared: the first sweep provides the table, the
  // Markdown and the page at once.
  const std::string markdown = path("named.md");
  const std::string page = path("named.html");
  const auto compact =
      run({"--threads", "1,2", "--markdown", markdown, "--html", page});
  ASSERT_EQ(compact.exit_status, std::optional<int>(0)) << compact.err;
  const auto wide = run({"--threads", "1,2", "--wide"});
  ASSERT_EQ(wide.exit_status, std::optional<int>(0)) << wide.err;
  const auto help = run({"--help"});
  ASSERT_EQ(help.exit_status, std::optional<int>(0)) << help.err;
  const std::string html = read_file(page);
  const std::vector<std::pair<const char*, std::string>> outputs = {
      {"table", compact.out},
      {"--wide", wide.out},
      {"Markdown", read_file(markdown)},
      {"page", html},
      {"--help", help.out}};
  for (const auto& [name, text] : outputs) {
    SCOPED_TRACE(name);
    EXPECT_NE(text.find("ns/entry"), std::string::npos);
    EXPECT_NE(text.find("the cost of a critical entry in nanoseconds"),
              std::string::npos);
    // Other wordings for the same figure are searched for as well, since a text could use the
    // agreed name in one place and another name elsewhere.
    for (const char* other : {"ns/lock", "per entry", "per critical entry"}) {
      EXPECT_EQ(text.find(other), std::string::npos) << other;
    }
  }
  // The legend alone would satisfy the check above, so the page's column head is looked for by its
  // tags.
  EXPECT_NE(html.find("<th>ns/entry</th>"), std::string::npos);
}

#ifdef PI_HAVE_GNUPLOT
// An opaque background, and each program in its own colour whatever else
// is selected.
TEST_F(Presentation, ThePlotHasAWhiteBackgroundAndFixedColours) {
  // The match is literal, so the blanks that pad each number to three places are part of it.
  const std::string partial = "stroke='rgb( 31,  95, 191)'";
  // pi_partial_sums comes third in the first selection and second in the other. A colour given out
  // by position would change between them.
  for (const std::string programs :
       {"pi_serial_plain,pi_serial,pi_partial_sums,pi_locked_terms",
        "pi_serial_plain,pi_partial_sums"}) {
    const std::string plot = path("plot.svg");
    const auto drawn =
        run({"--threads", "1,2", "--programs", programs, "--plot", plot});
    ASSERT_EQ(drawn.exit_status, std::optional<int>(0)) << drawn.err;
    const std::string svg = read_file(plot);
    // The rectangle starts at the top left corner and is filled with white, so the plot does not
    // take on the colour of the page it is shown on.
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width="), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#ffffff\"/>"), std::string::npos);
    EXPECT_NE(svg.find(partial), std::string::npos) << programs;
  }
}
#endif

}  // namespace
