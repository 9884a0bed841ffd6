// Loading a saved sweep: every field checked for presence, type and range,
// and every report read anew from the output it came from.
#include "reading/saved_sweep.hpp"

#include <nlohmann/json.hpp>

#include "base/printable_text.hpp"
#include "reading/bounded_json.hpp"
#include "reading/capped_file.hpp"
#include "reading/json_cursor.hpp"
#include "reading/report_parser.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace pi_compare {
namespace {

using json = nlohmann::json;
using namespace saved_file;

machine_info read_machine(const located& at) {
  machine_info machine;
  machine.cpu_model = at.field(key::cpu_model).text();
  machine.usable_cpu_count = at.field(key::cores).count(1);
  machine.load_average = at.field(key::load_average).amount();
  if (at.has(key::load_average_end) &&
      !at.field(key::load_average_end).value.is_null()) {
    machine.load_average_end = at.field(key::load_average_end).amount();
  }
  for (auto& [name, text] : at.field(key::openmp_environment).text_pairs()) {
    machine.openmp_environment.emplace(std::move(name), std::move(text));
  }
  machine.compiler = at.field(key::compiler).text();
  machine.build_type = at.field(key::build_type).text();
  machine.build_flags = at.field(key::build_flags).text();
  machine.date_utc = at.field(key::date_utc).text();
  return machine;
}

std::uint64_t read_seed(const located& at) {
  if (at.value.is_number_unsigned()) return at.value.get<std::uint64_t>();
  at.expected(fmt::format("a whole number from 0 to {}",
                          std::numeric_limits<std::uint64_t>::max()));
}

void read_settings(const located& at, sweep_context& context) {
  context.seed = read_seed(at.field(key::seed));
  context.warmup = at.field(key::warmup).count(0);
  context.runs = at.field(key::runs).count(0);
  for (const located& team : at.field(key::teams).items()) {
    context.threads.push_back(team.count(1));
  }
  for (const located& program : at.field(key::programs).items()) {
    context.programs.push_back(program.text());
  }
  context.env = at.field(key::env).text_pairs();
  context.timeout_seconds = at.field(key::timeout_seconds).amount();
  context.sweep_seconds = at.field(key::sweep_seconds).amount();
}

// A number the writer took from a report: it writes what is not finite as
// null, and what is finite exactly, so equality is the test.
void check_number(const located& stored, double parsed) {
  if (!std::isfinite(parsed)) {
    if (!stored.value.is_null()) {
      stored.disagrees(described(stored.value), fmt::format("{}", parsed));
    }
    return;
  }
  if (stored.value.is_null()) {
    stored.disagrees("null", fmt::format("{}", parsed));
  }
  if (!stored.value.is_number()) stored.expected("a number");
  if (stored.value.get<double>() != parsed) {
    stored.disagrees(described(stored.value), fmt::format("{}", parsed));
  }
}

void check_whole(const located& stored, int parsed) {
  if (stored.count(0) != parsed) {
    stored.disagrees(described(stored.value), std::to_string(parsed));
  }
}

void check_text(const located& stored, const std::string& parsed) {
  if (stored.text() != parsed) {
    stored.disagrees(in_quotes(stored.text()), in_quotes(parsed));
  }
}

std::string greeting_count(std::size_t count) {
  return fmt::format("{} greeting{}", count, count == 1 ? "" : "s");
}

// The stored report only vouches for the parse: any field that differs means
// the file was changed after it was written.
void check_report(const located& stored, const parsed_report& parsed) {
  check_text(stored.field(key::variant),
             parsed.variant == frame_variant::plain ? "plain" : "openmp");
  const located greetings = stored.field(key::greetings);
  const std::vector<located> lines = greetings.items();
  if (lines.size() != parsed.greetings.size()) {
    greetings.disagrees(greeting_count(lines.size()),
                        greeting_count(parsed.greetings.size()));
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    check_whole(lines[k].field(key::thread), parsed.greetings[k].thread);
    check_whole(lines[k].field(key::team), parsed.greetings[k].team);
  }
  check_text(stored.field(key::result_text), parsed.result_text);
  check_number(stored.field(key::result), parsed.result);
  check_number(stored.field(key::cpu_seconds), parsed.cpu_seconds);
  const located wtime = stored.field(key::wtime_seconds);
  if (parsed.wtime_seconds) {
    check_number(wtime, *parsed.wtime_seconds);
  } else if (!wtime.value.is_null()) {
    wtime.disagrees(described(wtime.value), "none");
  }
  check_number(stored.field(key::timeofday_seconds), parsed.timeofday_seconds);
}

std::size_t read_size(const located& at) {
  return static_cast<std::size_t>(
      at.whole(0, std::numeric_limits<std::int64_t>::max()));
}

thread_placement read_placement(const located& at) {
  thread_placement placement;
  const located chosen = at.field(key::chosen_by);
  const std::string name = chosen.text();
  bool known = false;
  for (const placement_choice choice :
       {placement_choice::tool, placement_choice::user,
        placement_choice::unbound}) {
    if (name == placement_source_name(choice)) {
      placement.chosen_by = choice;
      known = true;
    }
  }
  if (!known) chosen.expected(R"("tool", "user" or "unbound")");
  placement.variables = at.field(key::variables).text_pairs();
  return placement;
}

// The configurations a sweep compared, and each run's index among them.
// Without the list (a sweep of one configuration, or a file from before
// configurations) the runs' labels name them in the order they first
// appear. --precision's goal is read back with them.
void read_configurations(const located& settings, const located& runs_at,
                         sweep_context& context,
                         std::vector<run_record>& runs) {
  if (settings.has(key::precision_percent) &&
      !settings.field(key::precision_percent).value.is_null()) {
    context.precision = settings.field(key::precision_percent).amount() / 100.0;
    context.max_runs = settings.field(key::max_runs).count(1);
    if (settings.has(key::max_cell_seconds) &&
        !settings.field(key::max_cell_seconds).value.is_null()) {
      context.max_cell_seconds = settings.field(key::max_cell_seconds).amount();
    }
  }
  // Each label's configuration index.
  std::map<std::string, std::size_t> labels;
  const bool listed = settings.has(key::configurations);
  if (listed) {
    for (const located& entry : settings.field(key::configurations).items()) {
      configuration_setup setup;
      const located label = entry.field(key::label);
      setup.config.label = label.text();
      // Runs name their configuration by its label: two alike would merge.
      const auto [same, added] =
          labels.emplace(setup.config.label, labels.size());
      if (!added) {
        label.refuse(
            fmt::format("{} is also the label of configurations[{}]; every "
                        "configuration needs its own",
                        in_quotes(setup.config.label), same->second));
      }
      setup.config.bin_dir = entry.field(key::bin_dir).text();
      setup.config.env = entry.field(key::env).text_pairs();
      setup.placement = read_placement(entry.field(key::placement));
      context.configurations.push_back(std::move(setup));
    }
  }
  if (!context.configurations.empty()) {
    context.placement = context.configurations.front().placement;
  }
  const std::vector<located> entries = runs_at.items();
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const std::string& label = runs[k].plan.config;
    auto found = labels.find(label);
    if (found == labels.end()) {
      if (listed) {
        entries[k]
            .field(key::config)
            .refuse("names no configuration of sweep.configurations");
      }
      found = labels.emplace(label, labels.size()).first;
    }
    runs[k].plan.config_index = found->second;
  }
}

// Each thread's place as the sweep took it from the runtime's lines.
std::vector<thread_affinity> read_affinity(const located& at) {
  std::vector<thread_affinity> threads;
  for (const located& entry : at.items()) {
    thread_affinity line;
    line.thread = entry.field(key::thread).count(0);
    line.team = entry.field(key::team).count(0);
    for (const located& cpu : entry.field(key::cpus).items()) {
      line.cpus.push_back(cpu.count(0));
    }
    threads.push_back(std::move(line));
  }
  return threads;
}

// What a sweep from before these fields did not record stays unknown: no
// places, no problem with them, no counts.
void read_run_conditions(const located& at, run_record& run) {
  child_result& child = run.child;
  const std::int64_t most = std::numeric_limits<long>::max();
  if (at.has(key::voluntary_switches)) {
    child.voluntary_switches =
        static_cast<long>(at.field(key::voluntary_switches).whole(0, most));
  }
  if (at.has(key::involuntary_switches)) {
    child.involuntary_switches =
        static_cast<long>(at.field(key::involuntary_switches).whole(0, most));
  }
  if (at.has(key::cpu_migrations) &&
      !at.field(key::cpu_migrations).value.is_null()) {
    child.cpu_migrations = static_cast<std::uint64_t>(
        at.field(key::cpu_migrations)
            .whole(0, std::numeric_limits<std::int64_t>::max()));
  }
  if (at.has(key::affinity) && !at.field(key::affinity).value.is_null()) {
    run.affinity = read_affinity(at.field(key::affinity));
  }
  if (at.has(key::placement_problem)) {
    run.placement_problem = at.field(key::placement_problem).text();
  }
}

run_record read_run(const located& at, int version) {
  run_record run;
  run.order = at.field(key::order).count(0);
  run.plan.program = at.field(key::program).text();
  run.plan.team = at.field(key::team).count(1);
  run.plan.warmup = at.field(key::warmup).flag();
  run.plan.repeat = at.field(key::repeat).count(0);
  if (at.has(key::config)) run.plan.config = at.field(key::config).text();
  if (at.has(key::critical_entries) &&
      !at.field(key::critical_entries).value.is_null()) {
    run.critical_entries =
        at.field(key::critical_entries)
            .whole(0, std::numeric_limits<std::int64_t>::max());
  }

  child_result& child = run.child;
  const located exit_status = at.field(key::exit_status);
  if (!exit_status.value.is_null()) {
    if (!exit_status.value.is_number_integer()) {
      exit_status.expected("an exit status from 0 to 255, or null");
    }
    child.exit_status = static_cast<int>(exit_status.whole(0, 255));
  }
  child.signal = at.field(key::signal).count(0);
  child.timed_out = at.field(key::timed_out).flag();
  child.wall_seconds = at.field(key::process_seconds).amount();
  child.user_seconds = at.field(key::user_seconds).amount();
  child.system_seconds = at.field(key::system_seconds).amount();
  child.max_rss_kib = static_cast<long>(
      at.field(key::max_rss_kib).whole(0, std::numeric_limits<long>::max()));
  child.out = at.field(key::stdout).text();
  child.err = at.field(key::stderr).text();
  if (version >= 2) {
    child.out_dropped = read_size(at.field(key::stdout_dropped_bytes));
    child.err_dropped = read_size(at.field(key::stderr_dropped_bytes));
    child.start_error = at.field(key::start_error).text();
  }
  read_run_conditions(at, run);

  const located stored = at.field(key::report);
  if (!stored.value.is_null() && !stored.value.is_object()) {
    stored.expected("an object or null");
  }
  // A sweep never reads the output of a run it had to kill.
  if (child.timed_out) {
    if (!stored.value.is_null()) {
      stored.refuse("holds a report for a run that timed out");
    }
    return run;
  }
  parse_outcome parsed = parse_report(child.out);
  if (stored.value.is_null()) {
    if (parsed.report) {
      stored.refuse("null, but the run's stdout parses as a report");
    }
  } else if (!parsed.report) {
    at.field(key::stdout)
        .refuse("no longer parses as a report (" + escaped(parsed.problem) +
                "), though " + stored.path + " holds one");
  } else {
    check_report(stored, *parsed.report);
  }
  run.report = std::move(parsed.report);
  run.parse_problem = std::move(parsed.problem);
  return run;
}

// Only version 2 can tell of a sweep that ended early. "interrupted" and
// each run's "valid" follow from what is read here, so they are not read.
void read_ending(const located& root, const located& settings,
                 sweep_outcome& outcome) {
  const located planned = settings.field(key::planned_runs);
  outcome.planned_runs = read_size(planned);
  if (outcome.planned_runs < outcome.runs.size()) {
    planned.refuse(fmt::format("{} runs planned, but the file holds {}",
                               outcome.planned_runs, outcome.runs.size()));
  }
  const located signal = root.field(key::interruption_signal);
  if (!signal.value.is_null()) {
    if (!signal.value.is_number_integer()) {
      signal.expected("a signal number, or null");
    }
    outcome.interruption_signal = signal.count(1);
  }
  const located error = root.field(key::error);
  if (!error.value.is_null()) outcome.error = error.text();
}

saved_sweep read_document(const json& document) {
  const located root{document, ""};
  if (!document.is_object()) {
    root.refuse("not a sweep saved by pi_compare: the JSON is " +
                described(document) + ", not an object");
  }
  if (!root.has(key::schema_version) && !root.has(key::machine) &&
      !root.has(key::sweep) && !root.has(key::runs)) {
    root.refuse(
        "not a sweep saved by pi_compare: a JSON object without "
        "schema_version, machine, sweep or runs");
  }
  saved_sweep sweep;
  const located version = root.field(key::schema_version);
  const std::string versions =
      fmt::format("a version from 1 to {}", json_schema_version);
  if (!version.value.is_number_integer()) version.expected(versions);
  const bool newer =
      version.value.is_number_unsigned()
          ? version.value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(json_schema_version)
          : version.value.get<std::int64_t>() > json_schema_version;
  if (newer) {
    root.refuse(fmt::format(
        "schema_version {} is newer than this pi_compare reads ({})",
        described(version.value), json_schema_version));
  }
  if (version.value.get<std::int64_t>() < 1) version.expected(versions);
  sweep.schema_version = version.value.get<int>();

  if (root.has(key::label)) sweep.label = root.field(key::label).text();
  if (root.has(key::tool_version)) {
    sweep.tool_version = root.field(key::tool_version).text();
  }
  sweep_context& context = sweep.context;
  sweep_outcome& outcome = sweep.outcome;
  context.machine = read_machine(root.field(key::machine));
  const located settings = root.field(key::sweep);
  read_settings(settings, context);
  for (const located& warning : root.field(key::warnings).items()) {
    context.warnings.push_back(warning.text());
  }
  for (const located& run : root.field(key::runs).items()) {
    outcome.runs.push_back(read_run(run, sweep.schema_version));
  }
  read_configurations(settings, root.field(key::runs), context, outcome.runs);
  outcome.planned_runs = outcome.runs.size();
  if (sweep.schema_version >= 2) read_ending(root, settings, outcome);
  return sweep;
}

constexpr const char* out_of_memory =
    "needs more memory than pi_compare may have to load it";

// Said without building anything large: the message is all that is left.
load_outcome out_of_memory_naming(const std::string& name) noexcept {
  try {
    return {{}, escaped(name) + ": " + out_of_memory};
  } catch (...) {
    return {{}, "a saved sweep needs more memory than pi_compare may have"};
  }
}

// nlohmann's own words, without the "[json.exception.parse_error.101] parse
// error at " in front of them.
std::string parser_words(const json::exception& error) {
  std::string detail = error.what();
  for (const char* prefix : {"parse error at ", "] "}) {
    const std::size_t at = detail.find(prefix);
    if (at != std::string::npos) {
      detail.erase(0, at + std::char_traits<char>::length(prefix));
      break;
    }
  }
  return escaped(detail, true);
}

}  // namespace

load_outcome parse_saved_sweep(std::string_view text, const std::string& name,
                               const volatile std::sig_atomic_t* stop) {
  try {
    const std::string shown = escaped(name);
    try {
      if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return {{}, shown + ": empty, where a saved sweep was expected"};
      }
      const released_document document(parse_bounded(text, {0, stop}));
      return {read_document(document.get()), {}};
    } catch (const refusal& problem) {
      return {{}, shown + ": " + problem.what()};
    } catch (const bound_broken& problem) {
      return {{}, shown + ": " + problem.what()};
    } catch (const parse_stopped& stopped) {
      return {{}, {}, stopped.signal};
    } catch (const json::parse_error& error) {
      return {{},
              shown +
                  (error.byte > text.size()
                       ? ": ends before its JSON does (truncated?): "
                       : ": not JSON: ") +
                  parser_words(error)};
    } catch (const json::exception& error) {
      // A number beyond the range of a double, say.
      return {
          {},
          shown + ": holds JSON that cannot be read: " + parser_words(error)};
    } catch (const std::bad_alloc&) {
      return {{}, shown + ": " + out_of_memory};
    } catch (const std::exception& error) {
      return {{}, shown + ": cannot be loaded: " + escaped(error.what())};
    }
  } catch (...) {
    return out_of_memory_naming(name);
  }
}

load_outcome read_saved_sweep(const std::string& path,
                              const volatile std::sig_atomic_t* stop) {
  try {
    std::string text;
    const capped_read read = read_capped(path, text, stop);
    if (read.stop_signal != 0) return {{}, {}, read.stop_signal};
    if (!read.problem.empty()) return {{}, escaped(path) + ": " + read.problem};
    return parse_saved_sweep(text, path, stop);
  } catch (...) {
    return out_of_memory_naming(path);
  }
}

load_outcomes read_saved_sweeps(const std::vector<std::string>& paths,
                                const volatile std::sig_atomic_t* stop) {
  load_outcomes all;
  for (const std::string& path : paths) {
    load_outcome loaded = read_saved_sweep(path, stop);
    if (!loaded.sweep) {
      all.sweeps.clear();
      all.problem = std::move(loaded.problem);
      all.stop_signal = loaded.stop_signal;
      return all;
    }
    try {
      all.sweeps.push_back(std::move(*loaded.sweep));
    } catch (const std::bad_alloc&) {
      all.sweeps.clear();
      all.problem = out_of_memory_naming(path).problem;
      return all;
    }
  }
  return all;
}

}  // namespace pi_compare
