// The options of pi_compare's three command lines, each registered once
// with CLI11: its name, its value's name, its group, its help and the check
// that reads its value into its setting; the commands add the groups they
// take. And their --help as its users read it, for all three commands: a
// usage line per command, the command's summary, its options in their
// groups, notes and examples, wrapped to the terminal. Only the options
// layer includes this.
#pragma once

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/typed_text.hpp"
#include "options/options.hpp"

namespace pi_compare {

std::vector<std::string> split(const std::string& text, char separator);

// A value from the command line as messages show it.
std::string shown(const std::string& value);

// The one reader of NAME=VALUE, for --env and --vary alike: split at the
// first '=' only, so that a value keeps every '=' and brace. The name must
// be an environment variable's, [A-Za-z_][A-Za-z0-9_]*, so that what the
// programs get is the variable meant (a name with a space, a line break or
// '=' is none), and not OMP_NUM_THREADS, which --threads sets. The name and
// value, or the problem naming the option and its value.
std::variant<std::pair<std::string, std::string>, std::string>
read_variable_setting(const std::string& option, const std::string& entry);

// A decimal number above 0 and at most `most`, as seconds and percentages
// are given; nullopt otherwise (nan and inf included).
std::optional<double> read_amount(const std::string& text, double most);

struct help_example {
  std::string command;  // shown whole, as it is typed
  std::string comment;  // what it does
};

struct help_extras {
  std::vector<std::string> usage;  // one line a command
  std::vector<std::string> notes;  // paragraphs after the options
  std::vector<help_example> examples;
};

// An app's help, wrapped to the terminal (80 columns when piped): its
// description is the summary, and every option of a group other than "" is
// listed under its group, in the order added; the usage lines name the
// positional arguments.
class help_layout : public CLI::Formatter {
 public:
  explicit help_layout(help_extras extras) : extras_(std::move(extras)) {}
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
  [[nodiscard]] const help_extras& extras() const { return extras_; }

 private:
  help_extras extras_;
};

// Every command of pi_compare with its options, and the settings they read
// into: what the parser parses, and what the manual page and the shell
// completion are written from, so that none of the three can drift from
// the others.
struct command_tree {
  command_tree();
  command_tree(const command_tree&) = delete;
  command_tree& operator=(const command_tree&) = delete;
  command_tree(command_tree&&) = delete;
  command_tree& operator=(command_tree&&) = delete;
  ~command_tree() = default;

  compare_options sweep;
  report_options report;
  slurm_options slurm;
  CLI::App root;
  CLI::App* report_command = nullptr;
  CLI::App* slurm_command = nullptr;
};

// A value that fails its check, or a rule between options that does not
// hold: one line naming the option, said as it is.
struct usage_problem : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --help was given to app: its help is written instead of anything run.
struct help_asked {
  const CLI::App* app;
};

// The groups as --help shows them, in this order.
inline const std::string run_group = "What to run";
inline const std::string count_group = "How many runs";
// What a command writes; `slurm` passes every other option to its tasks.
inline const std::string output_group = "Outputs";
inline const std::string compare_group = "Comparing";

// Adds options to one command in one group. Every option that takes a value
// takes one an occurrence, never empty, and is given once unless it is
// repeatable; its check gets every value given, once parsing is done, and
// throws usage_problem.
struct option_adder {
  CLI::App& app;
  std::string group;

  using check_one = std::function<std::string(const std::string& value)>;
  using check_all =
      std::function<std::string(const std::vector<std::string>& values)>;

  void value(const std::string& name, const std::string& value_name,
             const std::string& help, const check_one& check) const;
  void values(const std::string& name, const std::string& value_name,
              const std::string& help, const check_all& check) const;
  void path(const std::string& name, const std::string& help,
            std::string& path) const;
  void flag(const std::string& name, const std::string& help,
            bool& value) const;
};

// The words an option's value can be, for the shell's completion to offer.
// CLI11 keeps no such list for an option read by a check of its own, so
// they ride on a validator that accepts every value (the check still reads
// it, in its own words) and whose name --help never shows.
void offer_words(CLI::Option& option, const std::vector<std::string>& words);
std::vector<std::string> offered_words(CLI::Option& option);

// The readers most options share: a whole number from least to most, an
// amount above 0 and at most `most` (divided by scale: a percentage by 100),
// and a value kept as it is, each into its setting (the value, or an
// optional of it).
template <typename Number, typename Setting>
option_adder::check_one whole_into(const std::string& name, Number least,
                                   Number most, Setting& setting) {
  return [name, least, most, &setting](const std::string& given) {
    const std::optional<Number> number = whole_number<Number>(given);
    if (!number || *number < least || *number > most) {
      return fmt::format("{} {}: give a whole number from {} to {}", name,
                         shown(given), least, most);
    }
    setting = *number;
    return std::string();
  };
}

template <typename Setting>
option_adder::check_one amount_into(const std::string& name, double most,
                                    double scale, const std::string& wanted,
                                    Setting& setting) {
  return [name, most, scale, wanted, &setting](const std::string& given) {
    const std::optional<double> amount = read_amount(given, most);
    if (!amount) return name + " " + shown(given) + ": " + wanted;
    setting = *amount / scale;
    return std::string();
  };
}

// What --precision and --threshold take.
inline const std::string percent_wanted =
    "give a percentage above 0 and at most 100";

template <typename Setting>
option_adder::check_one kept(Setting& setting) {
  return [&setting](const std::string& given) {
    setting = given;
    return std::string();
  };
}

// --help (and -h) on every command, hidden from its own listing; it wins
// over every other option given with it.
void add_help_flag(CLI::App& app);

// What to run and How many runs: every option a sweep's runs depend on.
void add_run_options(CLI::App& app, compare_options& options);

// The exports and the terminal's table, in the Outputs group.
void add_output_options(CLI::App& app, output_request& outputs);

// --threshold; `compared` names what it applies to.
void add_threshold(const option_adder& adder, double& threshold,
                   const std::string& compared);

// --until-decided, in the Comparing group.
void add_until_decided(CLI::App& app, compare_options& options);

// --baseline, --threshold, --until-decided and --label.
void add_comparison_options(CLI::App& app, compare_options& options);

// Whether the option was given to the command.
bool given(const CLI::App& app, const std::string& name);

// Whether a cell of the sweep is compared with another: with a saved
// sweep's, or with the reference configuration's.
bool compares_cells(const compare_options& options);
inline const std::string comparing_options =
    "--baseline or several configurations (--bin-dir LABEL=DIR, --vary)";

// The rules between the run options (--precision's and --budget's caps,
// what --budget is spent on): the problem, or "".
std::string settle_run_options(const CLI::App& app, compare_options& options);

// `report` and `slurm`, the subcommands of the one parser: each adds its
// options to its own CLI11 subcommand and, once parsed, checks the rules
// between them.
CLI::App* add_report_command(CLI::App& root, report_options& options);

// The rules between report's options: the problem, or "".
std::string report_problem(const CLI::App& report,
                           const report_options& options);

CLI::App* add_slurm_command(CLI::App& root, slurm_options& options);

// The rules between slurm's options, the sweep's among them: the problem,
// or "". Then options.task_args holds what every task is given.
std::string settle_slurm(const CLI::App& slurm, slurm_options& options);

}  // namespace pi_compare
