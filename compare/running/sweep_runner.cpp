// The sweep's loop: one run after another, stopping early but in order,
// and the progress line drawn over itself with a carriage return.
#include "running/sweep_runner.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/printable_text.hpp"
#include "base/seconds_since.hpp"
#include "base/stop_signals.hpp"
#include "base/typed_text.hpp"
#include "reading/affinity_lines.hpp"
#include "reading/report_parser.hpp"
#include "reading/report_times.hpp"
#include "running/placement_check.hpp"

namespace pi_compare {
namespace {

// A terminal that does not say how wide it is is taken to be as wide as
// terminals were.
constexpr std::size_t fallback_columns = 80;

// A file of its own for one run's count, made before the run and removed
// after it; an empty path when none can be made (the run then goes
// uncounted).
class count_file {
 public:
  count_file() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) /
                           "pi_compare_count.XXXXXX")
                              .string();
    const int fd = error ? -1 : mkstemp(pattern.data());
    if (fd >= 0) {
      close(fd);
      path_ = std::move(pattern);
    }
  }
  ~count_file() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  count_file(const count_file&) = delete;
  count_file& operator=(const count_file&) = delete;
  count_file(count_file&&) = delete;
  count_file& operator=(count_file&&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::optional<std::int64_t> count() const {
    // A line of a few dozen bytes is all the counter writes.
    std::ifstream in(path_);
    std::string text(64, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return read_count(text);
  }

 private:
  std::string path_;
};

run_record execute(const planned_run& plan, const run_settings& settings,
                   int order) {
  child_options options;
  options.env = settings.env;
  options.env["OMP_NUM_THREADS"] = std::to_string(plan.team);
  options.timeout_seconds = settings.timeout_seconds;
  options.interrupt = settings.interrupt;
  options.count_migrations = settings.setup.count_migrations;
  options.end_orphans = true;
  const bool openmp = uses_openmp(plan.program);
  if (!openmp) options.cpus = settings.plain_cpus;

  std::optional<count_file> counted;
  if (plan.count_critical && !settings.setup.critical_counter.empty()) {
    counted.emplace();
    if (!counted->path().empty()) {
      // The counter in place of any other tool: this run is not timed.
      options.env["OMP_TOOL"] = "enabled";
      options.env["OMP_TOOL_LIBRARIES"] = settings.setup.critical_counter;
      options.env["PI_CRITICAL_COUNT_FILE"] = counted->path();
    }
  }

  run_record record;
  record.plan = plan;
  record.order = order;
  record.child =
      run_child(settings.setup.config.bin_dir + "/" + plan.program, options);
  // The places come out of both streams whatever became of the run, so that
  // the stored output is the program's own.
  if (settings.setup.places.asked_to_show && openmp) {
    affinity_lines places;
    places.team = plan.team;
    places.machine_cpus = machine_cpu_count();
    take_affinity_lines(record.child.err, places);
    take_affinity_lines(record.child.out, places);
    // Where the runtime could not apply a placement, pi_compare's own is
    // dropped: the threads are held only to what any placement asks. The
    // user's fails the run, for that reason above any the lines show.
    placement_rules rules = settings.setup.places;
    const bool unplaced = runtime_cannot_place(record.child.err);
    const placement_choice chosen_by = settings.setup.placement.chosen_by;
    if (unplaced && chosen_by == placement_choice::tool) {
      rules.one_core_each = false;
    }
    record.placement_problem = placement_problem(places, rules);
    if (unplaced && chosen_by == placement_choice::user) {
      record.placement_problem = runtime_cannot_place_reason() +
                                 ": the placement asked for was not applied";
    }
    record.affinity = std::move(places.threads);
  }
  // A run cut short printed no report to judge, and its count is not whole.
  if (!record.child.timed_out && !record.child.interrupted) {
    if (counted && !counted->path().empty()) {
      record.critical_entries = counted->count();
    }
    parse_outcome parsed = parse_report(record.child.out);
    record.report = std::move(parsed.report);
    record.parse_problem = std::move(parsed.problem);
    refuse_impossible_times(record);
  }
  return record;
}

}  // namespace

std::string progress_text(const progress_state& state,
                          const planned_run& next) {
  // A program without OpenMP has no team to name.
  const std::string team =
      uses_openmp(next.program)
          ? " with " +
                count_phrase(static_cast<std::uint64_t>(next.team), "thread")
          : "";
  std::string line =
      fmt::format("[{}/{}] {}{}{}{}{}", state.done + 1, state.planned,
                  printable(next.config), next.config.empty() ? "" : ": ",
                  next.program, team, next.warmup ? " (warm-up)" : "");
  if (state.round > 0) line += fmt::format(", round {}", state.round);
  if (state.round_done < runs_before_an_estimate) return line;
  const double left = state.round_seconds /
                      static_cast<double>(state.round_done) *
                      static_cast<double>(state.planned - state.done);
  // A later round may add runs, never take any away: what is left of the
  // runs planned so far is the least the sweep still takes, and a least of
  // under a second says nothing.
  if (left < 0.5) return state.round > 0 ? line : line + ", under 1 s left";
  return line + fmt::format(state.round > 0 ? ", at least {:.0f} s left"
                                            : ", about {:.0f} s left",
                            left);
}

void progress_line::show(std::size_t done, const planned_run& next) {
  if (!shown_) return;
  if (!round_first_run_ || done < *round_first_run_) {
    round_first_run_ = done;
    round_started_ = std::chrono::steady_clock::now();
  }
  if (columns_ == 0 || terminal_resized()) {
    columns_ = terminal_columns(STDERR_FILENO);
    if (columns_ == 0) columns_ = fallback_columns;
  }
  progress_state state;
  state.done = done;
  state.planned = std::max(total_runs_, done + 1);
  state.round = rounds_ ? round_ : 0;
  state.round_done = done - *round_first_run_;
  state.round_seconds = seconds_since(round_started_);
  // One column short of the edge: a full line would leave the cursor
  // waiting to wrap on some terminals.
  redraw_status_line(cut_to_columns(progress_text(state, next), columns_ - 1));
}

void progress_line::clear() const {
  if (shown_) redraw_status_line("");
}

void run_sweep(const std::vector<planned_run>& plan,
               const std::vector<run_settings>& settings,
               progress_line& progress, sweep_outcome& outcome,
               const start_gate& may_start) {
  outcome.planned_runs += plan.size();
  outcome.runs.reserve(outcome.runs.size() + plan.size());
  for (const planned_run& next : plan) {
    const run_settings& own = settings.at(next.config_index);
    outcome.interruption_signal = raised_signal(own.interrupt);
    if (outcome.interrupted()) break;
    if (may_start && !may_start(next)) {
      --outcome.planned_runs;
      progress.plan_fewer(1);
      continue;
    }
    const std::size_t done = outcome.runs.size();
    progress.show(done, next);
    try {
      run_record record = execute(next, own, static_cast<int>(done));
      if (record.child.interrupted) {
        outcome.interruption_signal = raised_signal(own.interrupt);
        break;
      }
      outcome.runs.push_back(std::move(record));
    } catch (const std::exception& error) {
      // Descriptors or processes run out for every later run alike.
      outcome.error = error.what();
      break;
    }
  }
  progress.clear();
}

std::optional<std::int64_t> read_count(const std::string& text) {
  const std::string prefix = "critical entries: ";
  if (text.rfind(prefix, 0) != 0 || text.back() != '\n') {
    return std::nullopt;
  }
  const std::string_view digits = std::string_view(text).substr(
      prefix.size(), text.size() - prefix.size() - 1);
  if (digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return whole_number<std::int64_t>(digits);
}

}  // namespace pi_compare
