// Reading a saved sweep's records by their field lists: each field by the
// type of its member and its rule, the few that say more than their type by
// hand.
#include "reading/saved_document.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/printable_text.hpp"
#include "model/schema.hpp"
#include "reading/json_cursor.hpp"
#include "reading/report_parser.hpp"
#include "reading/report_times.hpp"

namespace pi_compare::saved_file {
namespace {

enum class presence {
  required,
  since_version_2,  // absent from the files of version 1
  if_present,       // absent from the files written before it was added
};

// When a field may be absent, and the range of a whole number.
struct field_rule {
  presence when = presence::required;
  std::int64_t lowest = 0;
  std::int64_t highest = std::numeric_limits<std::int64_t>::max();
};

// The rules the field lists name.
constexpr field_rule required{};
constexpr field_rule positive{presence::required, 1};
constexpr field_rule since_version_2{presence::since_version_2};
constexpr field_rule if_present{presence::if_present};
constexpr field_rule exit_status_range{presence::required, 0, 255};

#define PI_READ_FIELD(key, member, rule) field(at, #key, rule, (member));
#define PI_PASS_OVER(key, expression)
// NOLINTBEGIN(bugprone-macro-parentheses): the record's type, no expression
#define PI_RECORD_READER(type, FIELDS)                                      \
  void read(const located& at, const field_rule& /*rule*/, type& r) const { \
    FIELDS(PI_READ_FIELD, PI_PASS_OVER)                                     \
  }
// NOLINTEND(bugprone-macro-parentheses)

// Reads every value into the member it was written from: by the member's
// type, so that one reader serves every field of a kind.
class record_reader {
 public:
  explicit record_reader(int version) : version_(version) {}

  // The field named key of the object at `at`; one its rule lets be
  // absent keeps the member's default.
  template <class T>
  void field(const located& at, const char* key, const field_rule& rule,
             T& value) const {
    const bool may_lack =
        rule.when == presence::if_present ||
        (rule.when == presence::since_version_2 && version_ < 2);
    if (may_lack && !at.has(key)) return;
    read(at.field(key), rule, value);
  }

  static void read(const located& at, const field_rule& /*rule*/,
                   std::string& text) {
    text = at.text();
  }

  static void read(const located& at, const field_rule& /*rule*/, bool& flag) {
    flag = at.flag();
  }

  static void read(const located& at, const field_rule& /*rule*/,
                   double& amount) {
    amount = at.amount();
  }

  template <class Whole, std::enable_if_t<std::is_integral_v<Whole> &&
                                              !std::is_same_v<Whole, bool>,
                                          int> = 0>
  void read(const located& at, const field_rule& rule, Whole& number) const {
    using limits = std::numeric_limits<Whole>;
    if constexpr (std::is_same_v<Whole, std::uint64_t>) {
      // Beyond the range of the signed: a seed may be any.
      if (!at.value.is_number_unsigned()) {
        at.expected(fmt::format("a whole number from 0 to {}", limits::max()));
      }
      number = at.value.get<std::uint64_t>();
    } else {
      number = static_cast<Whole>(
          at.whole(std::max<std::int64_t>(rule.lowest, limits::min()),
                   std::min<std::int64_t>(rule.highest, limits::max())));
    }
  }

  // The one reader of a field that may be null.
  template <class T>
  void read(const located& at, const field_rule& rule,
            std::optional<T>& value) const {
    value.reset();
    if (at.value.is_null()) return;
    T inner{};
    read(located{at.value, at.path, true}, rule, inner);
    value = std::move(inner);
  }

  template <class T>
  void read(const located& at, const field_rule& rule,
            std::vector<T>& values) const {
    values.clear();
    for (const located& item : at.items()) {
      read(item, rule, values.emplace_back());
    }
  }

  static void read(const located& at, const field_rule& /*rule*/,
                   std::vector<std::pair<std::string, std::string>>& pairs) {
    pairs = at.text_pairs();
  }

  static void read(const located& at, const field_rule& /*rule*/,
                   std::map<std::string, std::string>& pairs) {
    for (auto& [name, text] : at.text_pairs()) {
      pairs.emplace(std::move(name), std::move(text));
    }
  }

  static void read(const located& at, const field_rule& /*rule*/,
                   placement_choice& choice) {
    const std::string name = at.text();
    for (const placement_choice known :
         {placement_choice::tool, placement_choice::user,
          placement_choice::unbound}) {
      if (name == placement_source_name(known)) {
        choice = known;
        return;
      }
    }
    at.expected(R"("tool", "user" or "unbound")");
  }

  PI_RECORD_READER(machine_info, PI_MACHINE_FIELDS)
  PI_RECORD_READER(configuration_setup, PI_CONFIGURATION_FIELDS)
  PI_RECORD_READER(thread_placement, PI_PLACEMENT_FIELDS)
  PI_RECORD_READER(thread_affinity, PI_AFFINITY_FIELDS)

  // --precision's goal, as a percentage, comes with its limit on runs.
  void read(const located& at, const field_rule& /*rule*/,
            sweep_context& r) const {
    PI_SETTINGS_FIELDS(PI_READ_FIELD, PI_PASS_OVER)
    std::optional<double> goal;
    field(at, key::settings::precision_percent, if_present, goal);
    if (goal) {
      r.precision = *goal / 100.0;
      field(at, key::settings::max_runs, positive, r.max_runs);
    }
  }

  void read(const located& at, const field_rule& /*rule*/,
            run_record& r) const {
    PI_RUN_FIELDS(PI_READ_FIELD, PI_PASS_OVER)
    read_report(at, r);
  }

 private:
  static void read_report(const located& at, run_record& run);

  int version_;
};

#undef PI_RECORD_READER
#undef PI_PASS_OVER
#undef PI_READ_FIELD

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
  if (stored.whole(0, std::numeric_limits<int>::max()) != parsed) {
    stored.disagrees(described(stored.value), std::to_string(parsed));
  }
}

void check_text(const located& stored, const std::string& parsed) {
  if (stored.text() != parsed) {
    stored.disagrees(in_quotes(stored.text()), in_quotes(parsed));
  }
}

std::string greeting_count(std::size_t count) {
  return count_phrase(count, "greeting");
}

// The stored report only vouches for the parse: any field that differs means
// the file was changed after it was written.
void check_report(const located& stored, const parsed_report& parsed) {
  namespace keys = key::report;
  check_text(stored.field(keys::variant), frame_variant_name(parsed.variant));
  const located greetings = stored.field(keys::greetings);
  const std::vector<located> lines = greetings.items();
  if (lines.size() != parsed.greetings.size()) {
    greetings.disagrees(greeting_count(lines.size()),
                        greeting_count(parsed.greetings.size()));
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    check_whole(lines[k].field(key::greeting::thread),
                parsed.greetings[k].thread);
    check_whole(lines[k].field(key::greeting::team), parsed.greetings[k].team);
  }
  check_text(stored.field(keys::result_text), parsed.result_text);
  check_number(stored.field(keys::result), parsed.result);
  check_number(stored.field(keys::cpu_seconds), parsed.cpu_seconds);
  const located wtime = stored.field(keys::wtime_seconds);
  if (parsed.wtime_seconds) {
    check_number(wtime, *parsed.wtime_seconds);
  } else if (!wtime.value.is_null()) {
    wtime.disagrees(described(wtime.value), "none");
  }
  check_number(stored.field(keys::timeofday_seconds), parsed.timeofday_seconds);
}

// The report and the parse problem come from the stdout read anew; a sweep
// never reads the output of a run it had to kill.
void record_reader::read_report(const located& at, run_record& run) {
  const located stored = at.field(key::run::report);
  if (!stored.value.is_null() && !stored.value.is_object()) {
    stored.expected("an object or null");
  }
  if (run.child.timed_out) {
    if (!stored.value.is_null()) {
      stored.refuse("holds a report for a run that timed out");
    }
    return;
  }
  parse_outcome parsed = parse_report(run.child.out);
  // A file written before times were held to the process stores the report
  // of a run whose times are impossible; it loads, and the run is left out.
  const std::string impossible =
      parsed.report ? impossible_times(*parsed.report, run.child.wall_seconds,
                                       run.plan.team)
                    : "";
  if (stored.value.is_null()) {
    if (parsed.report && impossible.empty()) {
      stored.refuse("null, but the run's stdout parses as a report");
    }
  } else if (!parsed.report) {
    at.field(key::run::stdout)
        .refuse("no longer parses as a report (" + escaped(parsed.problem) +
                "), though " + stored.path + " holds one");
  } else {
    check_report(stored, *parsed.report);
  }
  if (!impossible.empty()) {
    parsed.report.reset();
    parsed.problem = impossible;
  }
  run.report = std::move(parsed.report);
  run.parse_problem = std::move(parsed.problem);
}

// Runs name their configuration by its label: two alike would merge. Without
// the list (a sweep of one configuration, or a file from before
// configurations) the runs' labels name them in the order they first
// appear.
void number_configurations(const located& settings, const located& runs_at,
                           const sweep_context& context,
                           std::vector<run_record>& runs) {
  std::map<std::string, std::size_t> labels;
  const bool listed = settings.has(key::settings::configurations);
  if (listed) {
    const std::vector<located> entries =
        settings.field(key::settings::configurations).items();
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const std::string& label = context.configurations[k].config.label;
      const auto [same, added] = labels.emplace(label, k);
      if (!added) {
        entries[k]
            .field(key::configuration::label)
            .refuse(
                fmt::format("{} is also the label of configurations[{}]; every "
                            "configuration needs its own",
                            in_quotes(label), same->second));
      }
    }
  }
  const std::vector<located> entries = runs_at.items();
  for (std::size_t k = 0; k < runs.size(); ++k) {
    auto found = labels.find(runs[k].plan.config);
    if (found == labels.end()) {
      if (listed) {
        entries[k]
            .field(key::run::config)
            .refuse("names no configuration of sweep.configurations");
      }
      found = labels.emplace(runs[k].plan.config, labels.size()).first;
    }
    runs[k].plan.config_index = found->second;
  }
}

// Only version 2 can tell of a sweep that ended early. "interrupted" and
// each run's "valid" follow from what is read here, so they are not read.
void read_ending(const record_reader& reader, const located& root,
                 const located& settings, sweep_outcome& outcome) {
  reader.field(settings, key::settings::planned_runs, required,
               outcome.planned_runs);
  if (outcome.planned_runs < outcome.runs.size()) {
    settings.field(key::settings::planned_runs)
        .refuse(fmt::format("{} planned, but the file holds {}",
                            count_phrase(outcome.planned_runs, "run"),
                            outcome.runs.size()));
  }
  std::optional<int> signal;
  reader.field(root, key::sweep_file::interruption_signal, positive, signal);
  outcome.interruption_signal = signal.value_or(0);
  std::optional<std::string> error;
  reader.field(root, key::sweep_file::error, required, error);
  outcome.error = error.value_or("");
}

// Only the sweep-wide decision is read of the summary: the rest follows
// from the runs, but the decision's family may hold a baseline's cells
// that a report of the file alone has not.
void read_gate_decisions(const record_reader& reader, const located& root,
                         saved_sweep& sweep) {
  if (!root.has(key::sweep_file::summary)) return;
  for (const located& cell : root.field(key::sweep_file::summary).items()) {
    std::optional<bool> named;
    reader.field(cell, key::cell::named_slower, if_present, named);
    std::optional<double> adjusted;
    reader.field(cell, key::cell::adjusted_p_slower, if_present, adjusted);
    if (!named || !adjusted) continue;
    cell_key where;
    reader.field(cell, key::cell::config, required, where.config);
    reader.field(cell, key::cell::program, required, where.program);
    reader.field(cell, key::cell::team, required, where.team);
    sweep.gate_decisions[where] = {*adjusted, *named};
  }
}

int read_version(const located& root) {
  const located version = root.field(key::sweep_file::schema_version);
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
  return version.value.get<int>();
}

}  // namespace

saved_sweep read_document(const json& document) {
  namespace keys = key::sweep_file;
  const located root{document, ""};
  if (!document.is_object()) {
    root.refuse("not a sweep saved by pi_compare: the JSON is " +
                described(document) + ", not an object");
  }
  if (!root.has(keys::schema_version) && !root.has(keys::machine) &&
      !root.has(keys::sweep) && !root.has(keys::runs)) {
    root.refuse(
        "not a sweep saved by pi_compare: a JSON object without "
        "schema_version, machine, sweep or runs");
  }
  saved_sweep sweep;
  sweep.schema_version = read_version(root);
  const record_reader reader(sweep.schema_version);
  sweep_context& context = sweep.context;
  sweep_outcome& outcome = sweep.outcome;
  reader.field(root, keys::label, if_present, sweep.label);
  reader.field(root, keys::tool_version, if_present, sweep.tool_version);
  reader.field(root, keys::machine, required, context.machine);
  reader.field(root, keys::sweep, required, context);
  reader.field(root, keys::warnings, required, context.warnings);
  reader.field(root, keys::runs, required, outcome.runs);
  const located settings = root.field(keys::sweep);
  number_configurations(settings, root.field(keys::runs), context,
                        outcome.runs);
  outcome.planned_runs = outcome.runs.size();
  if (sweep.schema_version >= 2) read_ending(reader, root, settings, outcome);
  read_gate_decisions(reader, root, sweep);
  return sweep;
}

}  // namespace pi_compare::saved_file
