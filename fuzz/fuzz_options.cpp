// Any bytes as pi_compare's command line, split into arguments at NUL, the
// sweep's, report's or slurm's: the parser must answer
// every one with options that hold, or with an exit status and the text that
// goes with it, and never crash, hang or throw.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "options/configurations.hpp"
#include "options/options.hpp"

namespace {

// A failed check prints the property on standard error and aborts, which the fuzzing engine
// records as a crash together with the input. Unlike assert, it still checks when NDEBUG is
// defined.
void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", property);
  std::abort();
}

// Every NUL closes an argument and the bytes after the last NUL make the final one, behind the
// program's name as argv[0]. The bytes a, NUL, b give {"pi_compare", "a", "b"}; a, NUL gives
// {"pi_compare", "a", ""}.
std::vector<std::string> arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"pi_compare"};
  std::string arg;
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[k]);
    }
  }
  // Without input only the program's name is left, so the parser also meets a command line with no
  // arguments rather than one empty argument.
  if (size > 0) args.push_back(arg);
  return args;
}

// The set drops duplicates, so the sizes agree only when there are none: {1, 2, 2} shrinks to two
// items against three. An empty list passes.
template <typename Item>
bool all_distinct(const std::vector<Item>& items) {
  return std::set<Item>(items.begin(), items.end()).size() == items.size();
}

// Holds for a plain sweep and for the sweep inside slurm's options alike. Ranges and names are
// checked first, then the size of the plan, and only a plan within its limit is crossed into
// configurations.
void check_options(const pi_compare::compare_options& options) {
  require(options.runs >= 1 && options.runs <= 10000, "runs in range");
  require(options.warmup >= 0 && options.warmup <= 10000, "warmup in range");
  require(std::isfinite(options.timeout_seconds) &&
              options.timeout_seconds > 0.0 &&
              options.timeout_seconds <= 86400.0,
          "timeout in range");
  // all_of is true of an empty list, so a command line that names no team size passes here.
  require(std::all_of(options.threads.begin(), options.threads.end(),
                      [](int team) { return team >= 1 && team <= 4096; }),
          "teams in range");
  require(all_distinct(options.threads), "each team size once");
  require(all_distinct(options.programs), "each program once");
  std::vector<std::string> names;
  for (const auto& [name, value] : options.env) {
    // The allowed characters are spelt out, so the answer does not depend on the locale as
    // isalnum's would. A1_ passes, while 1A fails on its leading digit.
    require(!name.empty() && (name[0] < '0' || name[0] > '9') &&
                name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                       "abcdefghijklmnopqrstuvwxyz"
                                       "0123456789_") == std::string::npos,
            "an environment variable's name");
    require(name != "OMP_NUM_THREADS", "the team size left to --threads");
    names.push_back(name);
  }
  require(all_distinct(names), "each environment name once");

  // --precision and its caps, --threshold.
  if (options.precision) {
    // NaN fails both comparisons, so it needs no isfinite of its own.
    require(*options.precision > 0.0 && *options.precision <= 1.0,
            "precision a fraction above 0 and at most 1");
    require(options.runs >= 6, "at least six runs under --precision");
    require(options.max_runs >= options.runs, "max-runs at least runs");
  } else {
    // Zero in max_runs and an empty max_cell_seconds both mean that no cap was given; a cap that
    // outlives a missing --precision is a finding.
    require(options.max_runs == 0 && !options.max_cell_seconds,
            "no cap without --precision");
  }
  if (options.max_cell_seconds) {
    require(std::isfinite(*options.max_cell_seconds) &&
                *options.max_cell_seconds > 0.0 &&
                *options.max_cell_seconds <= 86400.0,
            "max-cell-seconds in range");
  }
  require(options.threshold > 0.0 && options.threshold <= 1.0,
          "threshold a fraction above 0 and at most 1");

  // The configurations: labelled builds, axes of distinct keys that --env
  // does not set, and as many distinctly labelled configurations as they
  // cross into.
  require(!options.builds.empty(), "at least one build");
  std::vector<std::string> labels;
  for (const auto& build : options.builds) {
    // A lone build may go without a label, having nothing to be told apart from.
    require(options.builds.size() == 1 || !build.label.empty(),
            "several builds all labelled");
    labels.push_back(build.label);
  }
  require(all_distinct(labels), "each build label once");
  // The number of configurations to expect: the builds times the values of each axis. Two builds
  // with axes of three and two values make 2 * 3 * 2 = 12.
  std::size_t crossed = options.builds.size();
  std::vector<std::string> keys;
  for (const auto& axis : options.varied) {
    require(!axis.values.empty(), "an axis has a value");
    require(axis.key != "OMP_NUM_THREADS", "the team size never varied");
    require(std::find(names.begin(), names.end(), axis.key) == names.end(),
            "a varied key that --env does not set");
    require(all_distinct(axis.values), "each value of an axis once");
    keys.push_back(axis.key);
    crossed *= axis.values.size();
  }
  require(all_distinct(keys), "each key one axis");
  // The plan's size is known before anything is built, and a plan is
  // refused exactly when it is beyond its limit.
  pi_compare::compare_options sized = options;
  // Either list may be empty here. One program and one team are filled in on the copy, so that a
  // sweep with something to run is sized, and the options stay as parsed.
  if (sized.programs.empty()) sized.programs = {"pi_serial"};
  if (sized.threads.empty()) sized.threads = {1};
  const pi_compare::plan_size size = pi_compare::size_of_plan(sized);
  const bool refused = !pi_compare::plan_size_problem(sized).empty();
  // Comparing the two answers checks both directions: a refusal within the limit fails, and so
  // does a plan let through above it. A plan of exactly max_planned_runs must be accepted.
  require(refused == (size.runs > sized.max_planned_runs),
          "a plan is refused exactly when it is beyond its limit");
  if (refused) return;
  // Crossing builds every configuration in memory, so larger products are left uncrossed to keep
  // each input quick.
  if (crossed <= 4096) {
    std::vector<std::string> configs;
    for (const auto& config :
         pi_compare::cross_configurations(options.builds, options.varied)) {
      configs.push_back(config.label);
    }
    require(configs.size() == crossed, "every build with every value");
    require(all_distinct(configs), "each configuration labelled apart");
  }
}

void check_report(const pi_compare::report_options& report) {
  require(!report.files.empty(), "report names a file");
  require(report.threshold > 0.0 && report.threshold <= 1.0,
          "report's threshold in range");
}

// What an answer without options must hold, sweep's or report's.
void check_status(int status, const std::ostringstream& out,
                  const std::ostringstream& err) {
  // Status 0 without options is an answer in itself, so the text must be on standard output and
  // nothing on the error stream.
  if (status == 0) {
    require(!out.str().empty() && err.str().empty(),
            "help or version on standard output alone");
    return;
  }
  require(status == 2, "a usage error, since the stream takes all");
  const std::string message = err.str();
  require(out.str().empty(), "nothing on standard output after an error");
  // rfind from position 0 can match only at the start, which makes it a prefix test. It also
  // guarantees that the message is not empty before back() reads its last character.
  require(message.rfind("pi_compare: ", 0) == 0 && message.back() == '\n',
          "a usage error is said as pi_compare's");
}

}  // namespace

// The parser answers with an exit status or with one of three kinds of options, and each kind goes
// to its own check. Coming back with 0 means that every property held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::vector<std::string> args = arguments(data, size);
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers lead into the strings of args, so args must stay alive and unchanged until the
  // parser has returned.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // A null pointer ends argv as it does for main; argc, taken from args.size(), does not count it.
  argv.push_back(nullptr);

  std::ostringstream out;
  std::ostringstream err;
  const auto parsed = pi_compare::parse_command_line(
      static_cast<int>(args.size()), argv.data(), out, err);
  if (const int* status = std::get_if<int>(&parsed)) {
    check_status(*status, out, err);
    return 0;
  }
  require(out.str().empty() && err.str().empty(),
          "nothing said when the options hold");
  if (const auto* report = std::get_if<pi_compare::report_options>(&parsed)) {
    check_report(*report);
  } else if (const auto* slurm =
                 std::get_if<pi_compare::slurm_options>(&parsed)) {
    require(!slurm->out_dir.empty(), "slurm names its folder");
    check_options(slurm->sweep);
  } else {
    check_options(std::get<pi_compare::compare_options>(parsed));
  }
  return 0;
}
