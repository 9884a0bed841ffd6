// Bytes as the recipe for several saved sweeps, written by the exporter and
// shown together as `pi_compare report` shows them: labels of any bytes
// (slashes, quotes, spaces included), configurations and runs of any
// shape. Each file loads (or is refused for labels that collide) within
// the loader's memory bound, the merged sweep gives every configuration a
// label of its own, and no run moves to another configuration.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "allocation_peak.hpp"
#include "analysing/sweep_analysis.hpp"
#include "model/configuration.hpp"
#include "reading/bounded_json.hpp"
#include "reading/report_parser.hpp"
#include "reading/saved_sweep.hpp"
#include "writing/json_export.hpp"

namespace {

// The property is printed before the abort, so the log tells which one the saved input broke.
void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", property);
  std::abort();
}

// Takes what the recipe says, a byte at a time; past its end, zeros.
class recipe {
 public:
  recipe(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  // Zeros past the end let any input, even an empty one, finish a recipe: one sweep with one
  // configuration and no runs. The loops that draw their length here therefore end.
  unsigned byte() { return at_ < size_ ? data_[at_++] : 0U; }
  // The remainder lies from 0 to bound - 1, so a byte of 7 with a bound of 4 gives 3. The bound
  // must not be zero, and since one byte is drawn, no result exceeds 255.
  unsigned below(unsigned bound) { return byte() % bound; }
  // The first byte gives a length of 0 to 5 and the next bytes are the text as they come: 7 and
  // then a make the one-character text "a", since 7 % 6 is 1.
  std::string text() {
    std::string out;
    for (unsigned length = below(6); length > 0; --length) {
      out += static_cast<char>(byte());
    }
    return out;
  }

 private:
  // Borrowed from the fuzzer, not copied, so a recipe must not outlive the call that made it.
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Runs pick from this table with below(4), so that bound has to change with the number of entries.
const char* const programs[] = {"pi_serial_plain", "pi_serial",
                                "pi_partial_sums", "pi_locked_terms"};

// Writes what the parser expects, padding included: the 17 characters of pi stand in a field of
// 24. A broken report leaves the padding out, which gives a run with a parse problem instead of a
// report. The plain program has neither greetings nor the omp_get_wtime line.
std::string report_text(const std::string& program, int team, bool broken) {
  std::string out;
  const bool plain = program == "pi_serial_plain";
  if (plain) {
    out += "This program is not compiled with OpenMP\n";
  } else {
    for (int thread = 0; thread < team; ++thread) {
      out += "Hello World from thread = " + std::to_string(thread) +
             " of threads " + std::to_string(team) + "\n";
    }
  }
  out +=
      broken ? "computed pi = 3\n" : "computed pi =        3.141592653589731\n";
  out += "CPU time (clock)                =       0.0141 sec\n";
  if (!plain) out += "wall clock time (omp_get_wtime) =       0.0142 sec\n";
  out += "wall clock time (gettimeofday)  =       0.0142 sec\n";
  return out;
}

// The order of the draws decides what each input byte means, so moving one changes how every saved
// input is read.
pi_compare::sweep_results made_sweep(recipe& take) {
  pi_compare::sweep_results results;
  results.label = take.text();
  pi_compare::sweep_context& context = results.context;
  context.machine.usable_cpu_count = 4;
  context.seed = take.byte();
  context.runs = 1;
  context.threads = {1, 2, 3};
  context.programs.assign(std::begin(programs), std::end(programs));
  const unsigned configurations = 1 + take.below(4);
  for (unsigned c = 0; c < configurations; ++c) {
    pi_compare::configuration_setup setup;
    // Made as the command line makes them: a varied value, in its words.
    setup.config.label = configurations == 1
                             ? std::string()
                             : "K=" + pi_compare::label_value(take.text());
    setup.config.bin_dir = "/bin";
    context.configurations.push_back(setup);
  }
  // At most 23 runs, spread over the configurations by the recipe, so a configuration may well end
  // up with none.
  for (unsigned k = take.below(24); k > 0; --k) {
    pi_compare::run_record run;
    run.plan.program = programs[take.below(4)];
    run.plan.team = 1 + static_cast<int>(take.below(3));
    run.plan.warmup = take.below(4) == 0;
    run.plan.config_index = take.below(configurations);
    // The label is copied from the configuration the index picks, so the two ways a run names its
    // configuration agree before the sweep is saved.
    run.plan.config =
        context.configurations[run.plan.config_index].config.label;
    // Taken before the run is appended, so the orders count 0, 1, 2 and so on.
    run.order = static_cast<int>(results.outcome.runs.size());
    run.child.exit_status = 0;
    run.child.out =
        report_text(run.plan.program, run.plan.team, take.below(8) == 0);
    // The run's report and problem come from the real parser, not from made-up fields, so they
    // match the output saved beside them.
    pi_compare::parse_outcome parsed = pi_compare::parse_report(run.child.out);
    run.report = std::move(parsed.report);
    run.parse_problem = std::move(parsed.problem);
    results.outcome.runs.push_back(std::move(run));
  }
  results.outcome.planned_runs = results.outcome.runs.size();
  return results;
}

// Two configurations collide when the recipe draws the same text for both, for example two empty
// ones. The loader has to refuse such a file, because a label would no longer name one
// configuration.
bool labels_collide(const pi_compare::sweep_context& context) {
  std::set<std::string> labels;
  for (const auto& setup : context.configurations) {
    if (!labels.insert(setup.config.label).second) return true;
  }
  return false;
}

}  // namespace

// Each sweep is made, exported and loaded back; those that load are merged, and the merged runs
// are compared with the tally kept while writing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  recipe take(data, size);
  std::vector<pi_compare::saved_sweep> sweeps;
  std::vector<std::string> files;
  // Runs by (sweep, configuration), as they were written.
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> written;
  for (unsigned s = 1 + take.below(3); s > 0; --s) {
    const pi_compare::sweep_results results = made_sweep(take);
    const std::string text = pi_compare::json_text(results);
    // Numbered by the files kept so far, so a refused sweep's number is used again: if the second
    // of three is refused, the third is sweep1.json too. The kept names stay distinct and in step
    // with sweeps.
    const std::string file = "sweep" + std::to_string(files.size()) + ".json";
    pi_compare::load_outcome loaded;
    // The exported text is live before the step begins, so it does not count towards the peak;
    // what the loader allocates does.
    const std::size_t peak = fuzz_memory::peak_of(
        [&] { loaded = pi_compare::parse_saved_sweep(text, file); });
    require(peak <= pi_compare::saved_file::budget_for(text.size()) +
                        2 * text.size(),
            "loading within the stated bound");
    if (labels_collide(results.context)) {
      require(!loaded.sweep && loaded.problem.find("is also the label of") !=
                                   std::string::npos,
              "a file whose labels collide is refused");
      // Nothing of a refused sweep is recorded, which keeps the indexes of sweeps, files and
      // written in line.
      continue;
    }
    require(loaded.sweep.has_value(), "what the exporter writes loads");
    for (const pi_compare::run_record& run : results.outcome.runs) {
      // sweeps.size() is the index this sweep is about to get, so the tally has to come before the
      // push_back. Warm-up runs are counted as well.
      ++written[{sweeps.size(), run.plan.config_index}];
    }
    sweeps.push_back(std::move(*loaded.sweep));
    files.push_back(file);
  }
  if (sweeps.empty()) return 0;

  const pi_compare::sweep_results merged =
      pi_compare::merge_and_summarize(sweeps, files, sweeps.size() > 1, 0.05);
  std::set<std::string> labels;
  for (const auto& setup : merged.context.configurations) {
    require(labels.insert(setup.config.label).second,
            "every merged configuration has a label of its own");
  }
  // The merged configurations come sweep by sweep, each sweep's in order.
  std::map<std::size_t, std::size_t> merged_runs;
  // Tallied by merged index, warm-ups included as in written. at() throws on an index beyond the
  // configurations, so a bad one cannot pass unnoticed.
  for (const pi_compare::run_record& run : merged.outcome.runs) {
    ++merged_runs[run.plan.config_index];
    require(run.plan.config ==
                merged.context.configurations.at(run.plan.config_index)
                    .config.label,
            "a run names the configuration it is in");
  }
  // Where the current sweep's configurations begin in the merged list. After a sweep with two
  // configurations, configuration 1 of the next one is at 2 + 1 = 3.
  std::size_t first = 0;
  for (std::size_t s = 0; s < sweeps.size(); ++s) {
    const std::size_t own = sweeps[s].context.configurations.size();
    for (std::size_t c = 0; c < own; ++c) {
      // A configuration without runs has no entry in written, and then the merged sweep must show
      // none for it either.
      const auto found = written.find({s, c});
      const std::size_t expected = found == written.end() ? 0 : found->second;
      require(merged_runs[first + c] == expected,
              "no run moves to another configuration");
    }
    first += own;
  }
  std::size_t counted = 0;
  for (const pi_compare::run_record& run : merged.outcome.runs) {
    counted += run.plan.warmup ? 0 : 1;
  }
  // A cell's runs are those in its kernel summary plus those it left out. With 10 runs of which 3
  // are warm-ups, the cells must add up to 7: fewer means a run was dropped, more that one was
  // counted twice.
  std::size_t in_cells = 0;
  for (const pi_compare::cell_summary& cell : merged.cells) {
    in_cells += cell.kernel.count + cell.left_out;
    require(labels.count(cell.config) == 1, "a cell names a configuration");
  }
  require(in_cells == counted, "every counted run is in exactly one cell");
  return 0;
}
