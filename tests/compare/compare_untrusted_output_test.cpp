// What a program prints is not believed for being printed: place lines and
// times that no runtime and no clock could have given are refused, said,
// and kept out of every figure, and every export is still written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/saved_sweeps.hpp"
#include "support/scratch_folder.hpp"
#include "support/stand_in_folder.hpp"

namespace {

using pi_test::read_file;
using pi_test::run_compare;
using pi_test::stand_in_dir;

// The longest line of a text, in bytes.
std::size_t longest_line(const std::string& text) {
  std::size_t longest = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    longest = std::max(longest, line.size());
  }
  return longest;
}

// Each program as the stand-in runs it, with its two wall-clock lines
// printed anew with the time FAKE_TIME (in the programs' own %12.4g).
constexpr char timed_by_env[] = R"sh(
"$fake/${0##*/}" | while IFS= read -r line; do
  case $line in
    'wall clock time'*) printf '%s= %12.4g sec\n' "${line%%= *}" "$FAKE_TIME" ;;
    *) printf '%s\n' "$line" ;;
  esac
done)sh";

// Place lines printed before the program's own output: they show no team
// that ran, however well-formed each line is.
std::string placing(const std::string& lines) {
  return "printf '" + lines + "' >&2\nexec \"$fake/pi_partial_sums\"";
}

TEST(CompareUntrustedOutput, ImpossibleLinesAndTimesAreRefusedAndSaid) {
  const long machine_cpus = sysconf(_SC_NPROCESSORS_CONF);
  const std::string cpus_of_this_machine =
      std::to_string(machine_cpus) + (machine_cpus == 1 ? " CPU" : " CPUs");
  const struct {
    const char* name;
    std::map<std::string, std::string> scripts;
    std::string fake_time;  // FAKE_TIME for timed_by_env, or ""
    std::string message;    // on standard error
  } cases[] = {
      // Sixty-five thousand CPUs a line, a hundred times: every number kept
      // would make a JSON of more than a hundred megabytes.
      {"place lines past the limit",
       {{"pi_partial_sums",
         "for ((k = 0; k < 100; k++)); do\n"
         "  echo 'pi_compare place: thread 0 of 2, CPUs 0-65535' >&2\n"
         "done\nexec \"$fake/pi_partial_sums\""}},
       "",
       "CPUs in all, more than 1 thread can show on " + cpus_of_this_machine +
           "; 100 lines past them not kept"},
      {"one thread shown twice",
       {{"pi_partial_sums", placing("pi_compare place: thread 0 of 2, CPUs "
                                    "0\\npi_compare place: thread 0 of 2, "
                                    "CPUs 0\\n")}},
       "",
       "the runtime showed the place of thread 0 twice"},
      {"a thread beyond its team",
       {{"pi_partial_sums",
         placing("pi_compare place: thread 7 of 2, CPUs 0\\n")}},
       "",
       "the runtime's place line for thread 7 names a team of only 2"},
      {"a team that is not the one shown",
       {{"pi_partial_sums",
         placing("pi_compare place: thread 7 of 9, CPUs 0\\n")}},
       "",
       "threads 0-6,8 of the team of 9 showed no place"},
      {"teams that disagree",
       {{"pi_partial_sums", placing("pi_compare place: thread 0 of 2, CPUs "
                                    "0\\npi_compare place: thread 1 of 3, "
                                    "CPUs 0\\n")}},
       "",
       "the runtime's place lines name a team of 2 and one of 3"},
      {"a thread never shown",
       {{"pi_partial_sums",
         placing("pi_compare place: thread 0 of 2, CPUs 0\\n")}},
       "",
       "thread 1 of the team of 2 showed no place"},
      {"a kernel longer than its process",
       {{"pi_serial", timed_by_env}},
       "30",
       "the kernel's time by gettimeofday is 30 s, longer than the "},
      {"every kernel timed at zero",
       {{"pi_serial_plain", timed_by_env},
        {"pi_serial", timed_by_env},
        {"pi_partial_sums", timed_by_env}},
       "0",
       "the kernel's time by gettimeofday is 0 s, shorter than any kernel of "
       "these programs runs"},
      {"every kernel timed far too long",
       {{"pi_serial_plain", timed_by_env},
        {"pi_serial", timed_by_env},
        {"pi_partial_sums", timed_by_env}},
       "1e300",
       "the kernel's time by gettimeofday is 1e+300 s, longer than the "},
      {"every kernel timed far too short",
       {{"pi_serial_plain", timed_by_env},
        {"pi_serial", timed_by_env},
        {"pi_partial_sums", timed_by_env}},
       "1e-300",
       "is 1e-300 s, shorter than any kernel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pi_test::scratch_folder folder;
    const std::string dir = stand_in_dir(folder, c.scripts);
    const auto run =
        run_compare({"--bin-dir",  dir,
                     "--programs", "pi_serial_plain,pi_serial,pi_partial_sums",
                     "--threads",  "1,2",
                     "--runs",     "1",
                     "--warmup",   "0",
                     "--seed",     "3",
                     "--json",     dir + "sweep.json",
                     "--csv",      dir + "sweep.csv",
                     "--markdown", dir + "sweep.md",
                     "--plot",     dir + "sweep.svg"},
                    {{"FAKE_TIME", c.fake_time}});
    EXPECT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(pi_test::unwrapped(run.err).find(c.message), std::string::npos)
        << run.err;
    // Every export written, and no figure made of an impossible time.
    EXPECT_EQ(run.err.find("--plot:"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "sweep.svg"));
    const std::string shown = run.out + read_file(dir + "sweep.md");
    EXPECT_EQ(shown.find("inf"), std::string::npos) << shown;
    EXPECT_LE(longest_line(run.out), 120U) << run.out;
    const auto document =
        nlohmann::json::parse(read_file(dir + "sweep.json"), nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    EXPECT_EQ(document["runs"].size(), 5U);
    EXPECT_LT(std::filesystem::file_size(dir + "sweep.json"), 4'000'000U);
    for (const auto& each : document["runs"]) {
      if (each["valid"] == false) continue;
      EXPECT_EQ(each["placement_problem"], "") << each.dump();
      EXPECT_EQ(each["parse_problem"], "") << each.dump();
    }
  }
}

// A saved run from before times were held to their process still loads;
// its run is left out, with the reason.
TEST(CompareUntrustedOutput, ASavedRunWithImpossibleTimesLoadsLeftOut) {
  const pi_test::scratch_folder folder;
  const std::string saved = folder.file("saved.json");
  ASSERT_EQ(run_compare(pi_test::short_sweep(
                            {"--programs", "pi_serial", "--json", saved}))
                .exit_status,
            0);
  auto document = nlohmann::json::parse(read_file(saved));
  // The kernel's 14.2 ms in a process of a tenth of a millisecond.
  document["runs"][0]["process_seconds"] = 0.0001;
  std::ofstream(saved) << document.dump();
  auto counted = [](const nlohmann::json& sweep) {
    int runs = 0;
    for (const auto& cell : sweep["summary"]) {
      runs += cell["kernel_seconds"]["count"].get<int>();
    }
    return runs;
  };

  const std::string again_path = folder.file("again.json");
  const auto run = run_compare({"report", saved, "--json", again_path});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  const auto again = nlohmann::json::parse(read_file(again_path));
  EXPECT_EQ(again["runs"][0]["valid"], false);
  EXPECT_NE(again["runs"][0]["parse_problem"].get<std::string>().find(
                "longer than the 0.0001 s the whole process ran"),
            std::string::npos)
      << again["runs"][0].dump();
  EXPECT_EQ(counted(again), counted(document) - 1);
}

// Fields split as RFC 4180 reads them, each with its quotes taken off.
std::vector<std::string> csv_fields(const std::string& text) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (k + 1 < text.size() && text[k + 1] == '"') {
        fields.back() += '"';
        ++k;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',' || c == '\n') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Labels and a machine's name that a spreadsheet would run or a Markdown
// renderer would pass through as HTML are shown as text.
TEST(CompareUntrustedOutput, OutsideTextIsNeitherRunNorRendered) {
  const pi_test::scratch_folder folder;
  const std::map<std::string, std::string> labels{
      {"formula", "=2+5+HYPERLINK(\"evil\")"},
      {"html", "x<img src=x onerror=alert(1)>"},
      {"at", "@SUM(A1)"},
      {"minus", "-1+2"}};
  std::vector<std::string> saved;
  for (const auto& [name, label] : labels) {
    saved.push_back(folder.file(name + ".json"));
    ASSERT_EQ(
        run_compare(pi_test::short_sweep({"--programs", "pi_serial", "--label",
                                          label, "--json", saved.back()}))
            .exit_status,
        0);
  }
  auto document = nlohmann::json::parse(read_file(saved.front()));
  document["machine"]["cpu_model"] = "<script>alert(2)</script>";
  std::ofstream(saved.front()) << document.dump();

  std::vector<std::string> args{"report"};
  args.insert(args.end(), saved.begin(), saved.end());
  for (const char* output : {"--csv", "--markdown"}) {
    args.insert(args.end(), {output, folder.file(output + 2)});
  }
  const auto run = run_compare(args);
  ASSERT_EQ(run.exit_status, 0) << run.err;

  const std::string csv = read_file(folder.file("csv"));
  std::size_t neutralised = 0;
  for (const std::string& field : csv_fields(csv)) {
    if (field.empty()) continue;
    EXPECT_EQ(std::string("=+-@\t\r").find(field.front()), std::string::npos)
        << field;
    if (field.front() == '\'') ++neutralised;
  }
  // Three labels of six runs each: "-1+2" reads as a formula, not as a
  // number.
  EXPECT_EQ(neutralised, 18U) << csv;
  EXPECT_NE(csv.find(",\"'=2+5+HYPERLINK(\"\"evil\"\")\","), std::string::npos)
      << csv;

  const std::string markdown = read_file(folder.file("markdown"));
  EXPECT_EQ(markdown.find("<img"), std::string::npos) << markdown;
  EXPECT_EQ(markdown.find("<script"), std::string::npos) << markdown;
  EXPECT_NE(markdown.find("x&lt;img src=x onerror=alert(1)>"),
            std::string::npos)
      << markdown;
}

// Markdown text as a renderer reads it back: a backslash before a mark is
// the mark, "&lt;" and "&amp;" their characters. Empty when the text
// holds a mark with a meaning left unescaped, one that would make a link, an
// image, emphasis, code, HTML, a table's bar or a heading's closing marks,
// or a bare address a renderer links.
std::string read_back_literally(const std::string& shown) {
  std::string text;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const char c = shown[k];
    if (c == '\\' && k + 1 < shown.size() &&
        std::ispunct(static_cast<unsigned char>(shown[k + 1])) != 0) {
      text += shown[++k];
    } else if (c == '&') {
      const std::map<std::string, char> references{{"&lt;", '<'},
                                                   {"&amp;", '&'}};
      const auto found = std::find_if(
          references.begin(), references.end(), [&](const auto& reference) {
            return shown.compare(k, reference.first.size(), reference.first) ==
                   0;
          });
      if (found == references.end()) return "";
      text += found->second;
      k += found->first.size() - 1;
    } else if (std::string("\\`*_[]<|~#@").find(c) != std::string::npos ||
               shown.compare(k, 3, "://") == 0 ||
               shown.compare(k, 4, "www.") == 0) {
      return "";
    } else {
      text += c;
    }
  }
  return text;
}

// The cells of a Markdown table's row, split at its unescaped bars.
std::vector<std::string> markdown_cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t k = 1; k < row.size(); ++k) {
    if (row[k] == '\\' && k + 1 < row.size()) {
      cell += row.substr(k++, 2);
    } else if (row[k] == '|') {
      cells.push_back(cell.substr(1, cell.size() - 2));
      cell.clear();
    } else {
      cell += row[k];
    }
  }
  return cells;
}

// A label holding every mark Markdown gives a meaning to within a line is
// shown as typed, in a sweep's heading and in a report's table of sweeps:
// no link, image, emphasis, code or HTML, and no cell split or heading cut.
TEST(CompareUntrustedOutput, MarkdownShowsHostileLabelsLiterally) {
  const pi_test::scratch_folder folder;
  const std::vector<std::string> labels{
      "![t](http://e.invalid/p.png) [x](javascript:alert(1))",
      "*strong* _em_ `code` ~~gone~~",
      "<b>bold</b> &amp; a|b www.e.invalid me@e.invalid", "closed ##"};
  std::vector<std::string> saved;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const std::string name = folder.file(std::to_string(k));
    saved.push_back(name + ".json");
    const auto sweep = run_compare(pi_test::short_sweep(
        {"--programs", "pi_serial", "--label", labels[k], "--json",
         saved.back(), "--markdown", name + ".md"}));
    ASSERT_EQ(sweep.exit_status, 0) << sweep.err;
    const std::string markdown = read_file(name + ".md");
    const std::string heading = markdown.substr(0, markdown.find('\n'));
    const std::string opening = "# pi_compare: ";
    ASSERT_EQ(heading.rfind(opening, 0), 0U) << markdown;
    EXPECT_EQ(read_back_literally(heading.substr(opening.size())), labels[k])
        << heading;
  }

  std::vector<std::string> args{"report"};
  args.insert(args.end(), saved.begin(), saved.end());
  args.insert(args.end(), {"--markdown", folder.file("report.md")});
  const auto report = run_compare(args);
  ASSERT_EQ(report.exit_status, 0) << report.err;
  const std::string markdown = read_file(folder.file("report.md"));
  std::map<std::string, int> rows_named;
  std::istringstream lines(markdown);
  std::size_t width = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| ", 0) != 0) {
      width = 0;
      continue;
    }
    const std::vector<std::string> cells = markdown_cells(line);
    if (width == 0) width = cells.size();
    EXPECT_EQ(cells.size(), width) << line;
    // A name with a space is quoted, as everywhere it is shown.
    std::string name = read_back_literally(cells.front());
    if (name.size() > 1 && name.front() == '\'' && name.back() == '\'') {
      name = name.substr(1, name.size() - 2);
    }
    ++rows_named[name];
  }
  for (const std::string& label : labels) {
    EXPECT_GT(rows_named[label], 0) << label << "\n" << markdown;
  }
}

// A runtime that cannot read the machine's cores leaves the threads
// unbound: pi_compare's own placement is then dropped, said in the warning,
// the heading and the JSON, and no run fails for it; a placement the user
// asked for fails every run that did not get it.
TEST(CompareUntrustedOutput, APlacementTheRuntimeCannotApplyFailsOnlyTheUsers) {
  const pi_test::scratch_folder folder;
  const std::string dir = folder.file("");
  const std::vector<std::string> sweep{
      "--bin-dir",  pi_test::locations::fake_bin_dir,
      "--programs", "pi_serial,pi_partial_sums",
      "--threads",  "1,2",
      "--runs",     "1",
      "--warmup",   "0",
      "--json",     dir + "sweep.json",
      "--env",      "FAKE_FAULT=unplaced"};

  const auto ours = run_compare(sweep);
  EXPECT_EQ(ours.exit_status, 0) << ours.err;
  const std::string dropped =
      "threads unbound: the OpenMP runtime could not read the machine's cores "
      "(\"Error reading core/socket topology\"), so pi_compare's placement "
      "(OMP_PROC_BIND=close OMP_PLACES=cores) was not applied";
  EXPECT_NE(pi_test::unwrapped(ours.err).find(dropped), std::string::npos)
      << ours.err;
  std::string heading = ours.out;
  std::replace(heading.begin(), heading.end(), '\n', ' ');
  EXPECT_NE(heading.find(dropped), std::string::npos) << ours.out;
  const auto document = nlohmann::json::parse(read_file(dir + "sweep.json"));
  EXPECT_EQ(document["sweep"]["placement"]["chosen_by"], "tool");
  EXPECT_NE(
      document["sweep"]["placement"]["not_applied"].get<std::string>().find(
          "could not read the machine's cores"),
      std::string::npos)
      << document["sweep"]["placement"].dump();
  for (const auto& each : document["runs"]) {
    EXPECT_EQ(each["valid"], true) << each.dump();
  }

  std::vector<std::string> asked = sweep;
  asked.insert(asked.end(),
               {"--env", "OMP_PROC_BIND=close", "--env", "OMP_PLACES=cores"});
  const auto users = run_compare(asked);
  EXPECT_EQ(users.exit_status, 1) << users.err;
  EXPECT_NE(pi_test::unwrapped(users.err).find(
                "the OpenMP runtime could not read the machine's cores "
                "(\"Error reading core/socket topology\"): the placement "
                "asked for was not applied"),
            std::string::npos)
      << users.err;
}

}  // namespace
