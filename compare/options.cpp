/*
 * Turns the command line into either the options of a comparison or an exit status to end with.
 * CLI11 first writes plain values straight into the options and leaves team sizes, programs,
 * environment entries and seed in local variables. Only after parsing succeeds are those checked
 * and moved over, so the first fault found ends the work with a message. The parser for team lists
 * can also be called on its own, with a limit its caller chooses.
 */
#include "options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <sstream>

#include "sweep.hpp"
#include "whole_number.hpp"

#ifndef PI_COMPARE_VERSION
#define PI_COMPARE_VERSION "unknown"
#endif

namespace pi_compare {
namespace {

// Also bounds how many sizes one range can expand to.
constexpr int largest_team = 4096;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  // getline yields nothing after a final separator, so "1," would pass for "1"; the empty part
  // added here lets the callers judge it. Empty text gives no parts at all.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

}  // namespace

// Gives the sizes in the order first named, without repeats: "1-3,2,8" becomes 1, 2, 3, 8. One bad
// entry, or an empty list, rejects the whole text.
std::optional<std::vector<int>> parse_team_list(const std::string& text,
                                                int max_team) {
  std::vector<int> teams;
  for (const std::string& entry : split(text, ',')) {
    const std::size_t dash = entry.find('-');
    // Without a dash, substr takes npos as its length and so yields the whole entry; the single
    // number is then both ends of its range.
    const std::optional<int> first = whole_number(entry.substr(0, dash));
    const std::optional<int> last = dash == std::string::npos
                                        ? first
                                        : whole_number(entry.substr(dash + 1));
    // Must come before the loop, which trusts both ends: "4-2" is refused here rather than
    // silently adding nothing.
    if (!first || !last || *first < 1 || *last < *first || *last > max_team) {
      return {};
    }
    for (int team = *first; team <= *last; ++team) {
      if (std::find(teams.begin(), teams.end(), team) == teams.end()) {
        teams.push_back(team);
      }
    }
  }
  if (teams.empty()) return {};
  return teams;
}

// Holds the options when a comparison should go on, else the exit status: 0 once help or the
// version is printed, 2 on a usage error.
std::variant<compare_options, int> parse_options(int argc, char** argv) {
  compare_options options;
  std::string threads;
  std::string programs;
  std::vector<std::string> env;
  std::uint64_t seed = 0;

  CLI::App app{
      "Runs the four midpoint-rule pi programs over a range of team sizes, "
      "checks every run's report and prints what each way of summing costs.",
      "pi_compare"};
  app.set_version_flag("--version",
                       std::string("pi_compare ") + PI_COMPARE_VERSION);
  app.add_option(
      "--threads", threads,
      "team sizes: 1,2,4 or 1-8 (default 1, 2, 4, ... and the core count)");
  app.add_option("--runs", options.runs, "counted runs per cell")
      ->check(CLI::Range(1, 10000))
      ->capture_default_str();
  app.add_option("--warmup", options.warmup, "uncounted runs per cell first")
      ->check(CLI::Range(0, 10000))
      ->capture_default_str();
  app.add_option("--programs", programs,
                 "comma-separated subset of pi_serial_plain, pi_serial, "
                 "pi_partial_sums, pi_locked_terms");
  app.add_option("--bin-dir", options.bin_dir,
                 "where the programs are (default: beside pi_compare)");
  // Each --env takes just one value; a vector option would otherwise go on taking the words after
  // it.
  app.add_option("--env", env,
                 "K=V added to every run's environment (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--seed", seed,
                 "seed of the run order (default: random, printed)");
  app.add_option("--timeout", options.timeout_seconds,
                 "seconds before a run is killed and reported as failed")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--json", options.json_path,
                 "write everything as JSON (- for stdout)");
  app.add_option("--csv", options.csv_path,
                 "write one row per run (- for stdout)");
  app.add_option("--markdown", options.markdown_path,
                 "write the summary table as Markdown (- for stdout)");
  app.add_option("--plot", options.plot_path,
                 "draw speedup and time per term with gnuplot (.svg or .png)");
  app.add_flag("--quiet", options.quiet, "print only violations and errors");

  // CLI11 reports help and version as exceptions derived from ParseError, so their handlers must
  // precede the general one or both would end as usage errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << app.version() << '\n';
    return 0;
  } catch (const CLI::ParseError& error) {
    std::cerr << "pi_compare: " << error.what() << " (see --help)\n";
    return 2;
  }

  auto usage_error = [](const std::string& message) {
    std::cerr << "pi_compare: " << message << '\n';
    return 2;
  };
  // The count catches a --threads given with empty text, which is then refused instead of passing
  // for an absent option.
  if (!threads.empty() || app.count("--threads") > 0) {
    const auto teams = parse_team_list(threads, largest_team);
    if (!teams) {
      return usage_error("--threads '" + threads +
                         "': give team sizes from 1 to " +
                         std::to_string(largest_team) + " as 1,2,4 or 1-8");
    }
    options.threads = *teams;
  }
  if (app.count("--programs") > 0) {
    for (const std::string& name : split(programs, ',')) {
      if (std::find(all_programs.begin(), all_programs.end(), name) ==
          all_programs.end()) {
        return usage_error("--programs: unknown program '" + name + "'");
      }
      // A repeated program is dropped, keeping the place where it was first named.
      if (std::find(options.programs.begin(), options.programs.end(), name) ==
          options.programs.end()) {
        options.programs.push_back(name);
      }
    }
  }
  for (const std::string& entry : env) {
    // Splits at the first equals sign, so "A=b=c" sets A to "b=c" and "A=" sets it to nothing;
    // "=x" has no name and is refused.
    const std::size_t equals = entry.find('=');
    if (equals == 0 || equals == std::string::npos) {
      return usage_error("--env '" + entry + "': expected NAME=VALUE");
    }
    const std::string name = entry.substr(0, equals);
    if (name == "OMP_NUM_THREADS") {
      return usage_error(
          "--env OMP_NUM_THREADS: the team sizes come from --threads");
    }
    options.env.emplace_back(name, entry.substr(equals + 1));
  }
  // Asks whether the option was given, not for its value, so --seed 0 counts as a seed.
  if (app.count("--seed") > 0) options.seed = seed;
  return options;
}

}  // namespace pi_compare
