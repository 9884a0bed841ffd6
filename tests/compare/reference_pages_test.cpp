// pi_compare's manual page and bash completion hold what its --help says:
// every option of each command in that command's part of the page and
// among the words completed after that command, and the words a value can
// be offered after its option.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "options/reference_pages.hpp"
#include "support/run_compare.hpp"

namespace {

using pi_test::run_compare;

struct command_case {
  std::vector<std::string> help_args;
  std::string part;  // as the page heads it, and the completion names it
};

const std::vector<command_case> commands = {{{"--help"}, "root"},
                                            {{"report", "--help"}, "report"},
                                            {{"slurm", "--help"}, "slurm"}};

// The option names --help lists, each at the start of its line.
std::vector<std::string> listed_options(const std::string& help) {
  std::vector<std::string> names;
  const std::regex listed(R"((^|\n)  (--[a-z-]+))");
  for (auto match = std::sregex_iterator(help.begin(), help.end(), listed);
       match != std::sregex_iterator(); ++match) {
    names.push_back((*match)[2]);
  }
  return names;
}

// The page's part of one command: the sweep's up to the first subcommand's
// heading, a subcommand's from its heading to the next section's.
std::string part_of(const std::string& page, const std::string& part) {
  const std::size_t report = page.find(".SH \"PI_COMPARE REPORT\"");
  const std::size_t slurm = page.find(".SH \"PI_COMPARE SLURM\"");
  const std::size_t end = page.find(".SH \"SEE ALSO\"");
  if (report == std::string::npos || slurm == std::string::npos ||
      end == std::string::npos) {
    return {};
  }
  if (part == "root") return page.substr(0, report);
  if (part == "report") return page.substr(report, slurm - report);
  return page.substr(slurm, end - slurm);
}

// An option's name as the page sets it: bold, every hyphen a minus.
std::string in_roff(const std::string& name) {
  std::string escaped;
  for (const char c : name)
    escaped += c == '-' ? std::string("\\-") : std::string(1, c);
  return "\\fB" + escaped + "\\fR";
}

// The options the completion offers after a command.
std::vector<std::string> completed_options(const std::string& script,
                                           const std::string& part) {
  const std::regex line("\n    " + part + "\\) local options='([^']*)'");
  std::smatch found;
  if (!std::regex_search(script, found, line)) return {};
  std::vector<std::string> words;
  std::istringstream each(found[1].str());
  for (std::string word; each >> word;) words.push_back(word);
  return words;
}

// What the completion does for the value of an option after a command.
std::string value_action(const std::string& script, const std::string& part,
                         const std::string& option) {
  const std::regex case_line("\n    ([^\n]*\\b" + part + ":" + option +
                             "\\b[^\n]*)\\)\n      ([^\n]*)\n");
  std::smatch found;
  return std::regex_search(script, found, case_line) ? found[2].str()
                                                     : std::string();
}

TEST(ReferencePages, TheManualPageHasEveryOptionOfEachCommandInItsPart) {
  const std::string page = pi_compare::manual_page();
  for (const command_case& command : commands) {
    const auto help = run_compare(command.help_args);
    const std::vector<std::string> options = listed_options(help.out);
    EXPECT_GT(options.size(), 5U) << help.out;
    const std::string part = part_of(page, command.part);
    ASSERT_FALSE(part.empty()) << page;
    for (const std::string& option : options) {
      EXPECT_NE(part.find(in_roff(option)), std::string::npos)
          << option << " is not in the " << command.part << " part";
    }
    // Every option is listed among the groups, before the part's notes
    // and examples.
    const std::regex closing(
        R"re(\n\.S[HS] "(NOTES|Notes|EXAMPLES|Examples)")re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(part, found, closing)) << part;
    EXPECT_LT(part.rfind("\n.TP\n\\fB"),
              static_cast<std::size_t>(found.position(0)))
        << command.part << " part:\n"
        << part;
  }
  for (const char* option : {"--help", "--version"}) {
    EXPECT_NE(part_of(page, "root").find(in_roff(option)), std::string::npos)
        << option;
  }
}

TEST(ReferencePages, TheCompletionOffersEachCommandsOptionsAndTheirValues) {
  const std::string script = pi_compare::bash_completion();
  for (const command_case& command : commands) {
    std::vector<std::string> expected =
        listed_options(run_compare(command.help_args).out);
    expected.emplace_back("--help");
    if (command.part == "root") expected.emplace_back("--version");
    std::vector<std::string> completed =
        completed_options(script, command.part);
    std::sort(expected.begin(), expected.end());
    std::sort(completed.begin(), completed.end());
    EXPECT_EQ(completed, expected) << command.part;
    EXPECT_EQ(value_action(script, command.part, "--color"),
              "_pi_compare_words 'auto always never'")
        << command.part;
    EXPECT_EQ(value_action(script, command.part, "--json"), "_pi_compare_files")
        << command.part;
  }
  EXPECT_EQ(value_action(script, "root", "--programs"),
            "_pi_compare_list 'pi_serial_plain pi_serial pi_partial_sums "
            "pi_locked_terms'");
  EXPECT_EQ(value_action(script, "slurm", "--out"), "_pi_compare_dirs");
  EXPECT_EQ(value_action(script, "root", "--runs"), "COMPREPLY=()");
}

}  // namespace
