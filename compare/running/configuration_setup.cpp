// Setting a sweep up from its options and the machine.
#include "running/configuration_setup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "base/file_digest.hpp"
#include "base/needed_libraries.hpp"
#include "base/printable_text.hpp"
#include "model/figure_names.hpp"
#include "model/run.hpp"
#include "options/configurations.hpp"
#include "reading/affinity_lines.hpp"
#include "running/placement_check.hpp"

namespace pi_compare {
namespace {

// Turns the sweep's options and the machine's details into what the runs need: a placement, team
// rules, a critical-entry counter and an environment for each configuration. describe_sweep drives
// the setup: it crosses the builds with the varied settings, decides each configuration from its
// own effective environment, then gathers the warnings. settings_for and unbound_problem work on
// the finished setups, so they come after it. The setups and their counting notes are parallel
// lists joined by configuration index, and must stay the same length and order.
enum class runtime { unknown, gnu, llvm };

// Giving rfind position 0 lets it match only at the very start, so "libgomp.so.1" passes for
// "libgomp.so" without a search through the rest of the text.
bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// By the library the loader will load: the names of the runtimes' own
// shared objects, whatever compiler built the program. LLVM's runtime also
// comes as Intel's library, and has the tool interface under both names.
runtime runtime_of(const std::string& program) {
  const auto needed = needed_libraries(program);
  // A file whose libraries cannot be read is not an error: choose_counting goes on to look for the
  // counter, just as for a program that names neither runtime.
  if (!needed) return runtime::unknown;
  for (const std::string& library : *needed) {
    if (starts_with(library, "libgomp.so")) return runtime::gnu;
    if (starts_with(library, "libomp.so") ||
        starts_with(library, "libiomp5.so")) {
      return runtime::llvm;
    }
  }
  return runtime::unknown;
}

}  // namespace

// The macro must expand to a string literal, since it is joined to the "/" at compile time. The
// path is only built here; choose_counting checks that a file is there.
std::string counter_beside(const std::string& bin_dir) {
  return bin_dir + "/" PI_COUNTER_FROM_BIN;
}

counting_choice choose_counting(const std::string& bin_dir,
                                const std::vector<std::string>& programs) {
  const auto openmp = std::find_if(
      programs.begin(), programs.end(),
      [](const std::string& program) { return program != "pi_serial_plain"; });
  // Reached for an empty list too. Returning here also keeps the dereference of openmp below
  // valid.
  if (openmp == programs.end()) {
    return {"", "", "no selected program is built with OpenMP"};
  }
  // Decides only whether a note is worth a warning. The reason is filled in whenever no counter is
  // chosen, so a sweep without these two programs stays quiet but can still say why nothing was
  // counted.
  const bool enters_critical =
      std::any_of(programs.begin(), programs.end(), [](const auto& program) {
        return program == "pi_partial_sums" || program == "pi_locked_terms";
      });
  // The programs of one folder are one build: the first tells the runtime.
  const runtime kind = runtime_of(bin_dir + "/" + *openmp);
  // Tested before the counter is looked for: even when one lies beside the programs, this runtime
  // could not load it.
  if (kind == runtime::gnu) {
    return {"",
            enters_critical
                ? fmt::format("GCC's OpenMP runtime has no tool interface: "
                              "critical entries are not counted, and {} "
                              "divides by the {} terms",
                              entry_cost_head, pi::n)
                : "",
            "GCC's runtime has no tool interface"};
  }
  const std::string counter = counter_beside(bin_dir);
  std::error_code error;
  // The overload taking an error code does not throw, so a path that cannot be examined counts as
  // having no counter.
  if (std::filesystem::is_regular_file(counter, error))
    return {counter, "", ""};
  const std::string no_counter =
      "no critical-entry counter lies beside the programs";
  // An unknown runtime falls through to the last return, with a reason but no note, because a
  // Clang build's counter might not have helped it.
  if (kind == runtime::llvm && enters_critical) {
    return {"",
            no_counter +
                " (a Clang build makes one): critical entries are "
                "not counted",
            no_counter};
  }
  return {"", "", no_counter};
}

// A variable set by the user wins over unbound, which in turn wins over the tool's placement. With
// OMP_PLACES=cores in the environment and unbound true, the result is still the user's, and
// unbound_problem relies on that. The variables are kept in the order of the array below, not in
// the environment's.
thread_placement choose_placement(const variable_map& effective, bool unbound) {
  // The variables through which the runtimes take a placement.
  constexpr std::array<const char*, 4> placement_variables{
      "OMP_PROC_BIND", "OMP_PLACES", "GOMP_CPU_AFFINITY", "KMP_AFFINITY"};
  thread_placement placement;
  for (const char* name : placement_variables) {
    const auto found = effective.find(name);
    if (found != effective.end() && !found->second.empty()) {
      placement.variables.emplace_back(name, found->second);
    }
  }
  if (!placement.variables.empty()) {
    placement.chosen_by = placement_choice::user;
  } else if (unbound) {
    placement.chosen_by = placement_choice::unbound;
  } else {
    placement.chosen_by = placement_choice::tool;
    placement.variables = tool_placement;
  }
  return placement;
}

namespace {

// --env's pairs, then the configuration's own, which take their place.
std::vector<std::pair<std::string, std::string>> given_environment(
    const compare_options& options, const configuration& config) {
  std::vector<std::pair<std::string, std::string>> env = options.env;
  // Both pairs of a repeated name stay in the list, so order carries the precedence: a consumer
  // has to let the later one win, as settings_for does by plain assignment.
  env.insert(env.end(), config.env.begin(), config.env.end());
  return env;
}

bool binds_nothing(const thread_placement& placement) {
  if (placement.chosen_by == placement_choice::unbound) return true;
  return placement.variables.size() == 1 &&
         placement.variables.front().first == "OMP_PROC_BIND" &&
         placement.variables.front().second == "false";
}

// What the machine and the environment say about a sweep before it runs:
// conditions that will show in its times or change its teams, one sentence
// each, without the "pi_compare: warning: " in front.
std::vector<std::string> sweep_warnings(const std::vector<int>& teams,
                                        const thread_placement& placement,
                                        const team_rules& rules,
                                        const machine_info& machine) {
  std::vector<std::string> warnings;
  // max_element on an empty list returns the end, which must not be dereferenced; with no teams
  // listed the largest is taken as 1.
  const int largest =
      teams.empty() ? 1 : *std::max_element(teams.begin(), teams.end());
  if (largest > machine.usable_cpu_count) {
    warnings.push_back(
        fmt::format("a team of {} outnumbers the {}: its times measure "
                    "oversubscription",
                    largest, count_phrase(machine.usable_cpu_count, "core")));
  }
  // An empty problem means migrations can be counted; set_up_configurations sets count_migrations
  // by the same test, so the warning and the runs agree.
  if (!machine.migrations_problem.empty()) {
    warnings.push_back("CPU migrations: not available (" +
                       machine.migrations_problem +
                       "); each run's cpu_migrations is null");
  }
  if (binds_nothing(placement)) {
    warnings.emplace_back(
        "threads are unbound: a worker can land on the main thread's core and "
        "the parallel kernels then take whole scheduler ticks (compare min "
        "with median)");
  }
  warnings.insert(warnings.end(), rules.notes.begin(), rules.notes.end());
  // Only a limit below the largest team matters: with teams 2 and 8, a limit of 4 warns and a
  // limit of 8 does not.
  if (rules.thread_limit && *rules.thread_limit < largest) {
    warnings.push_back(fmt::format(
        "OMP_THREAD_LIMIT={} caps every team at {}: cells that asked "
        "for more show the team that ran",
        *rules.thread_limit, count_phrase(*rules.thread_limit, "thread")));
  }
  return warnings;
}

// Each configuration's placement and team rules, decided from its own
// effective environment: a varied OMP_PROC_BIND is the user's placement
// for that configuration. Why a build's critical entries go uncounted, when
// that is worth saying, goes into counting_notes, by configuration index.
std::vector<configuration_setup> set_up_configurations(
    const compare_options& options, const machine_info& machine,
    std::vector<std::string>& counting_notes) {
  std::vector<configuration_setup> setups;
  for (configuration& config :
       cross_configurations(options.builds, options.varied)) {
    // Has to be worked out before config is moved into the setup below; from there on only
    // setup.config may be read.
    const variable_map environment = effective_environment(
        machine.openmp_environment, given_environment(options, config));
    configuration_setup setup;
    setup.config = std::move(config);
    setup.placement = choose_placement(environment, options.unbound);
    setup.team_limits = read_team_rules(environment);
    counting_choice counting =
        choose_counting(setup.config.bin_dir, options.programs);
    setup.critical_counter = std::move(counting.counter);
    setup.uncounted_reason = std::move(counting.reason);
    // Pushed even when empty, so that counting_notes[c] belongs to setups[c] in
    // configuration_warnings.
    counting_notes.push_back(std::move(counting.note));
    setup.count_migrations = machine.migrations_problem.empty();
    for (const std::string& program : options.programs) {
      // A program that cannot be digested is left out of the map, and the setup goes on without
      // it.
      if (auto digest = file_sha256(setup.config.bin_dir + "/" + program)) {
        setup.program_sha256.emplace(program, std::move(*digest));
      }
    }
    // A variable set to nothing counts as unset, as the runtimes ignore it.
    const auto display = environment.find("OMP_DISPLAY_AFFINITY");
    // True when the user left the display variable alone. A value of their own makes this false.
    const bool asked_to_show =
        display == environment.end() || display->second.empty();
    setup.places =
        rules_for(setup.placement.variables, asked_to_show, machine.cpus);
    setups.push_back(std::move(setup));
  }
  return setups;
}

// Every configuration's warnings (its counting note among them), each said
// once, and named by its configuration when not every configuration has it.
std::vector<std::string> configuration_warnings(
    const compare_options& options,
    const std::vector<configuration_setup>& setups,
    const std::vector<std::string>& counting_notes,
    const machine_info& machine) {
  std::vector<std::vector<std::string>> each;
  each.reserve(setups.size());
  // How many configurations have each warning, counted once per
  // configuration: those that all have are said without a name.
  std::map<std::string, std::size_t> having;
  for (std::size_t c = 0; c < setups.size(); ++c) {
    each.push_back(sweep_warnings(options.threads, setups[c].placement,
                                  setups[c].team_limits, machine));
    if (!counting_notes[c].empty()) each.back().push_back(counting_notes[c]);
    // The set drops repeats within one configuration. Without it, a warning given twice by one of
    // two configurations would count as 2 and pass for one that both have.
    const std::set<std::string> own(each.back().begin(), each.back().end());
    for (const std::string& warning : own) ++having[warning];
  }
  std::vector<std::string> warnings;
  std::set<std::string> said;
  for (std::size_t c = 0; c < setups.size(); ++c) {
    for (std::string warning : each[c]) {
      // Of three configurations, a warning that two have is said twice, each time with a label;
      // one that all three have is said once, bare. The lookup must come before the label is
      // inserted, since the counts are keyed by the bare text. A single configuration is never
      // named.
      if (having[warning] != setups.size()) {
        warning.insert(0, fmt::format("in configuration '{}': ",
                                      printable(setups[c].config.label)));
      }
      // insert copies the text into the set, so it can still be moved into the result afterwards.
      if (said.insert(warning).second) warnings.push_back(std::move(warning));
    }
  }
  return warnings;
}

}  // namespace

// The environment is built in layers, each assignment replacing an earlier value of the same name:
// the given pairs, then what the placement adds, then the affinity display. Every entry gets the
// same stop pointer, so the flag has to outlive the settings.
std::vector<run_settings> settings_for(
    const compare_options& options,
    const std::vector<configuration_setup>& setups,
    const volatile std::sig_atomic_t* stop) {
  std::vector<run_settings> all;
  for (const configuration_setup& setup : setups) {
    run_settings settings{setup, {}, options.timeout_seconds, stop, {}};
    // With OMP_WAIT_POLICY=active from --env and passive from the configuration, passive is
    // assigned last and stays.
    for (const auto& [name, value] : given_environment(options, setup.config)) {
      settings.env[name] = value;
    }
    for (const auto& [name, value] : setup.placement.added()) {
      settings.env[name] = value;
    }
    if (setup.places.asked_to_show) {
      settings.env["OMP_DISPLAY_AFFINITY"] = "true";
      settings.env["OMP_AFFINITY_FORMAT"] = affinity_format;
    }
    // Under the user's placement or none, plain_cpus keeps the empty value it was built with.
    if (setup.placement.chosen_by == placement_choice::tool) {
      settings.plain_cpus = first_core_cpus(setup.places);
    }
    all.push_back(std::move(settings));
  }
  return all;
}

std::string unbound_problem(const compare_options& options,
                            const std::vector<configuration_setup>& setups) {
  // The check for no setups also protects the front() below.
  if (!options.unbound || setups.empty()) return {};
  for (const configuration_setup& setup : setups) {
    // One configuration without a placement of its own is enough for --unbound to have an effect,
    // so there is no problem to report.
    if (setup.placement.chosen_by != placement_choice::user) return {};
  }
  // Never empty here: choose_placement answers user only after finding at least one variable. The
  // message quotes the first configuration's variable, even when others set different ones.
  const auto& [name, value] = setups.front().placement.variables.front();
  return fmt::format(
      "--unbound changes nothing: {}={} places the threads{}, and a "
      "placement that is set is used as given; drop one of the two",
      printable(name), printable(value),
      setups.size() > 1 ? " (and every configuration sets one)" : "");
}

sweep_context describe_sweep(const compare_options& options,
                             const machine_info& machine) {
  sweep_context context;
  std::vector<std::string> counting_notes;
  // Fills counting_notes as well, so it has to run before the warnings are gathered from both
  // lists.
  context.configurations =
      set_up_configurations(options, machine, counting_notes);
  context.machine = machine;
  // value_or evaluates its argument either way, so a random number is drawn even when a seed was
  // given, and then dropped.
  context.seed = options.seed.value_or(std::random_device{}());
  // The cast limits the assignment to the sweep_settings part of context, copying just that part
  // of the options.
  static_cast<sweep_settings&>(context) = options;
  context.warnings = configuration_warnings(options, context.configurations,
                                            counting_notes, machine);
  return context;
}

}  // namespace pi_compare
