// How an option is registered, and the options every command shares: CLI11
// splits the command line, and each value is then read strictly, so that
// each fault is a usage error naming its option in its own words.
#include "options/option_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "base/printable_text.hpp"

namespace pi_compare {

namespace {

// Turns a check's answer into control flow: checks return "" or a message, and the parse callback
// has to throw to stop parsing.
void throw_if(const std::string& problem) {
  if (!problem.empty()) throw usage_problem(problem);
}

// CLI11 keeps every occurrence; a value given twice is a mistake to
// report, and so is an empty one.
void check_occurrences(const std::string& name,
                       const std::vector<std::string>& given, bool repeatable) {
  // The count is tested before the contents, so an option that may be given once and is given
  // twice, both times empty, is reported as repeated when this runs with repeatable false.
  if (given.size() > 1 && !repeatable) {
    throw usage_problem(
        fmt::format("{} given {} times; give it once", name, given.size()));
  }
  for (const std::string& value : given) {
    if (value.empty()) throw usage_problem(name + " '': the value is empty");
  }
}

}  // namespace

// Built on values(), whose callback has already rejected empty values by the time this lambda
// runs; what is left to enforce here is the single occurrence. After that exactly one value
// remains, so front() is the whole input. The lambda holds copies of name and check because it
// runs during parsing, long after this call has returned.
void option_adder::value(const std::string& name, const std::string& value_name,
                         const std::string& help,
                         const check_one& check) const {
  values(name, value_name, help,
         [name, check](const std::vector<std::string>& given) {
           check_occurrences(name, given, false);
           return check(given.front());
         });
}

void option_adder::values(const std::string& name,
                          const std::string& value_name,
                          const std::string& help,
                          const check_all& check) const {
  // The callback captures the app's address instead of this, since an adder may be a temporary, as
  // in add_until_decided. The app itself must stay where it is until parsing is done.
  const CLI::App* owner = &app;
  const auto read = [owner, name, value_name,
                     check](const CLI::results_t& given) {
    // For example, in "--csv --json=x" the value given to --csv is "--json=x"; cut at '=' it is
    // the registered "--json", so --csv is reported as lacking its FILE. A value starting with
    // "--" that names no option of this command goes on to the checks below.
    for (const std::string& value : given) {
      // CLI11 takes the word after an option as its value, whatever it is:
      // an option's name there means the value was left out.
      if (value.rfind("--", 0) == 0 && owner->get_option_no_throw(value.substr(
                                           0, value.find('='))) != nullptr) {
        throw CLI::ArgumentMismatch(
            fmt::format("{}: 1 required {} missing", name, value_name));
      }
    }
    check_occurrences(name, given, true);
    throw_if(check(given));
    return true;
  };
  // Each occurrence takes exactly one word, so the words after it are left for other options or
  // positional arguments. TakeAll hands every occurrence to the callback, which is what lets
  // check_occurrences count repeats and report them.
  app.add_option(name, read, help)
      ->type_name(value_name)
      ->group(group)
      ->allow_extra_args(false)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void option_adder::path(const std::string& name, const std::string& help,
                        std::string& path) const {
  value(name, "FILE", help, kept(path));
}

void option_adder::flag(const std::string& name, const std::string& help,
                        bool& value) const {
  app.add_flag(name, value, help)->group(group);
}

namespace {
// Marks the validator that carries the words; offer_words writes it and offered_words searches for
// it.
const std::string offered_prefix = "offered:";
}  // namespace

// The words are joined by spaces into the validator's name, as in "offered: auto always never", so
// a word must not contain a space itself. The validator returns "" for every input, which CLI11
// takes as acceptance.
void offer_words(CLI::Option& option, const std::vector<std::string>& words) {
  std::string name = offered_prefix;
  for (const std::string& word : words) name += ' ' + word;
  option.check(
      CLI::Validator([](std::string&) { return std::string(); }, "", name));
}

std::vector<std::string> offered_words(CLI::Option& option) {
  // CLI11 tells how many validators an option has only by throwing past
  // the last.
  for (int k = 0;; ++k) {
    std::string name;
    try {
      name = option.get_validator(k)->get_name();
    } catch (const CLI::OptionNotFound&) {
      // No validator carried the prefix: the option has no fixed words to offer.
      return {};
    }
    if (name.rfind(offered_prefix, 0) == 0) {
      // The extra 1 skips the space that offer_words puts before the first word, which would
      // otherwise give an empty first part.
      return split(name.substr(offered_prefix.size() + 1), ' ');
    }
  }
}

// Calling set_help_flag without a name removes CLI11's own help flag, freeing --help and -h for
// this one. The callback throws the app it was registered on, so the catcher knows which command's
// help to write. The empty group keeps the flag out of the listing.
void add_help_flag(CLI::App& app) {
  app.set_help_flag();
  app.add_flag_callback(
         "--help,-h", [&app] { throw help_asked{&app}; }, "")
      ->group("");
}

// The options store references into outputs and fill it during parsing, so it must outlive the
// app's use. A setting whose option isn't given keeps the value it had.
void add_output_options(CLI::App& app, output_request& outputs) {
  const option_adder add{app, output_group};
  add.path("--json", "write everything as JSON (- for stdout)",
           outputs.json_path);
  add.path("--csv", "write one row per run (- for stdout)", outputs.csv_path);
  add.path("--markdown",
           "write the summary and the verdict as Markdown (- for stdout)",
           outputs.markdown_path);
  add.path("--html",
           "write one self-contained page: verdict, tables, plots, every "
           "run, the checks, the method and the JSON (- for stdout)",
           outputs.html_path);
  add.path("--plot",
           "draw speedup, the cost of a critical entry and the ratios "
           "against team size with their 95% intervals, by gnuplot (.svg "
           "or .png)",
           outputs.plot_path);
  add.value("--color", "WHEN",
            "colour the verdict on a terminal: auto (default; never when "
            "NO_COLOR is set), always or never",
            [&outputs](const std::string& when) {
              if (when == "auto") {
                outputs.color = color_choice::automatic;
              } else if (when == "always") {
                outputs.color = color_choice::always;
              } else if (when == "never") {
                outputs.color = color_choice::never;
              } else {
                return "--color " + shown(when) +
                       ": give auto, always or never";
              }
              return std::string();
            });
  // These words only feed completion; the check above decides what is accepted, so a new choice
  // has to be added in both places.
  offer_words(*app.get_option("--color"), {"auto", "always", "never"});
  add.flag("--wide",
           "print every column of the table, as the exports hold them",
           outputs.wide);
  add.flag("--quiet",
           "print only the verdict's last line, each comparison with a "
           "baseline's outcome, violations and errors",
           outputs.quiet);
}

void add_threshold(const option_adder& adder, double& threshold,
                   const std::string& compared) {
  // The value is typed as a percentage and stored as a fraction: 5 is divided by the scale of 100
  // and kept as 0.05.
  adder.value(
      "--threshold", "PERCENT",
      "for " + compared +
          ", the smallest change called slower or faster and the band called "
          "no change, above 0 and at most 100 (default 5)",
      amount_into("--threshold", 100.0, 100.0, percent_wanted, threshold));
}

void add_until_decided(CLI::App& app, compare_options& options) {
  option_adder{app, compare_group}.flag(
      "--until-decided",
      "with --budget and --baseline or configurations, spend the budget on "
      "the cells whose verdict is still inconclusive, and stop once every "
      "cell is decided",
      options.until_decided);
}

void add_comparison_options(CLI::App& app, compare_options& options) {
  const option_adder add{app, compare_group};
  add.value("--baseline", "FILE",
            "a JSON export of an earlier sweep: show every cell's median "
            "over the saved one's, and how the two were set up apart",
            kept(options.baseline_path));
  add_threshold(add, options.threshold, "--baseline and configurations");
  add_until_decided(app, options);
  add.flag("--fail-on-slower",
           "with several configurations, exit 3 when one is slower than the "
           "first by more than --threshold, decided over every compared cell "
           "at once as --baseline decides: the gate for a change, with the "
           "old build and the new one in one sweep",
           options.fail_on_slower);
  add.flag("--no-drift-correction",
           "with --baseline, judge each cell's ratio against 1 even when "
           "every cell moved alike since the baseline was made",
           options.no_drift_correction);
  add.value("--label", "NAME",
            "this sweep's name beside others (default: the host name)",
            kept(options.label));
}

// Empty parts are kept, so callers can tell "1,,2" from "1,2". Empty text gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  // getline yields nothing after a final separator, so the last empty part is added by hand:
  // "1,2," gives "1", "2" and "".
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string shown(const std::string& value) {
  return "'" + printable(value) + "'";
}

// The pair is the success case and the plain string the problem. "A=b=c" gives A with the value
// "b=c", and "A=" is accepted with an empty value.
std::variant<std::pair<std::string, std::string>, std::string>
read_variable_setting(const std::string& option, const std::string& entry) {
  if (entry.empty()) return option + " '': the value is empty";
  const std::size_t equals = entry.find('=');
  if (equals == std::string::npos) {
    return option + " " + shown(entry) + ": expected NAME=VALUE";
  }
  const std::string name = entry.substr(0, equals);
  if (name.empty()) {
    return option + " " + shown(entry) +
           ": the variable name before '=' is empty";
  }
  // Plain ASCII ranges, so the answer doesn't change with the locale as isalpha's could.
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  // name[0] exists because an empty name has already returned; testing it apart is what bars a
  // leading digit.
  const bool valid =
      letter(name[0]) && std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9');
      });
  if (!valid) {
    return option + " " + shown(entry) + ": " + shown(name) +
           " is not an environment variable name (letters, digits and '_', "
           "not starting with a digit)";
  }
  if (name == "OMP_NUM_THREADS") {
    return option + " OMP_NUM_THREADS: the team sizes come from --threads";
  }
  return std::pair{name, entry.substr(equals + 1)};
}

// from_chars ignores the locale and skips no leading space. Requiring it to stop at the end
// rejects trailing text: "5%" stops at the '%' and gives nullopt.
std::optional<double> read_amount(const std::string& text, double most) {
  double amount = 0.0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, amount);
  // from_chars also reads "nan" and "inf". A NaN would slip through both range comparisons, since
  // each is false for it, so isfinite has to catch it.
  if (error != std::errc() || stop != end || !std::isfinite(amount) ||
      amount <= 0.0 || amount > most) {
    return std::nullopt;
  }
  return amount;
}

// Goes by occurrences on the command line, not by the setting's value, so an option given with its
// default value still counts as given.
bool given(const CLI::App& app, const std::string& name) {
  return app.count(name) > 0;
}

}  // namespace pi_compare
