// Loading saved sweeps: a real export and a sweep written by the exporter
// come back whole; every kind of damage is refused with one line that names
// the file and the field.
#include "reading/saved_sweep.hpp"

#include "base/file_digest.hpp"
#include "model/run.hpp"
#include "model/schema.hpp"
#include "reading/report_parser.hpp"
#include "running/configuration_setup.hpp"
#include "support/locations.hpp"
#include "support/run_builder.hpp"
#include "support/scratch_folder.hpp"
#include "writing/json_export.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A loaded sweep as the exporter takes it, with nothing derived yet.
pi_compare::sweep_results results_of(const pi_compare::saved_sweep& sweep) {
  pi_compare::sweep_results results;
  results.context = sweep.context;
  results.outcome = sweep.outcome;
  return results;
}

namespace fs = std::filesystem;
using nlohmann::json;
using pi_compare::load_outcome;
using pi_compare::parse_saved_sweep;
using pi_compare::read_saved_sweep;
using pi_compare::run_record;

const fs::path fixtures = pi_test::locations::saved_fixtures_dir;

std::string fixture(const std::string& name) {
  return (fixtures / name).string();
}

json read_json(const std::string& path) {
  std::ifstream file(path);
  return json::parse(file);
}

// Every field the first holds, the second holds with the same value.
void expect_fields_kept(const json& saved, const json& written,
                        const std::string& where) {
  for (const auto& field : saved.items()) {
    ASSERT_TRUE(written.contains(field.key())) << where << "." << field.key();
    EXPECT_EQ(written[field.key()], field.value())
        << where << "." << field.key();
  }
}

TEST(SavedSweep, RealExportLoadsWithEveryRunAndTheSameReports) {
  const std::string path = fixture("good_v1.json");
  const load_outcome loaded = read_saved_sweep(path);
  ASSERT_TRUE(loaded.sweep) << loaded.problem;
  EXPECT_EQ(loaded.problem, "");
  const pi_compare::saved_sweep& sweep = *loaded.sweep;
  EXPECT_EQ(sweep.schema_version, 1);
  EXPECT_EQ(sweep.label, "");
  EXPECT_EQ(sweep.context.seed, 1U);
  EXPECT_EQ(sweep.context.threads, (std::vector<int>{1, 2}));
  EXPECT_EQ(sweep.context.programs, pi_compare::all_programs);
  ASSERT_EQ(sweep.outcome.runs.size(), 8U);
  EXPECT_EQ(sweep.outcome.planned_runs, 8U);
  EXPECT_FALSE(sweep.outcome.interrupted());
  for (const run_record& run : sweep.outcome.runs) {
    ASSERT_TRUE(run.report) << run.order << ": " << run.parse_problem;
  }

  // Written out again, the loaded sweep gives back every field the file
  // holds, the stored reports included.
  const json saved = read_json(path);
  const json written = pi_compare::sweep_json(results_of(sweep));
  for (const char* part : {"machine", "sweep"}) {
    expect_fields_kept(saved[part], written[part], part);
  }
  EXPECT_EQ(written["warnings"], saved["warnings"]);
  for (std::size_t k = 0; k < saved["runs"].size(); ++k) {
    expect_fields_kept(saved["runs"][k], written["runs"][k],
                       fmt::format("runs[{}]", k));
  }
}

TEST(SavedSweep, DamagedFilesAreRefusedNamingFileAndField) {
  // The parser's own words, whatever they are.
  const std::string unparsable =
      read_json(fixture("unparsable_stdout.json"))["runs"][0]["stdout"];
  const std::string reason = pi_compare::parse_report(unparsable).problem;
  ASSERT_NE(reason, "");

  struct damaged_case {
    const char* file;
    std::string problem;  // the message after "FILE: ", or its start
  };
  const damaged_case cases[] = {
      {"truncated.json", "ends before its JSON does (truncated?): line "},
      {"empty.json", "empty, where a saved sweep was expected"},
      {"table.md", "not JSON: line 1, column 1: "},
      {"overflowing_number.json",
       "holds JSON that cannot be read: number overflow parsing '1e999'"},
      {"foreign_object.json",
       "not a sweep saved by pi_compare: a JSON object without "
       "schema_version, machine, sweep or runs"},
      {"foreign_array.json",
       "not a sweep saved by pi_compare: the JSON is an array, not an object"},
      {"future_version.json",
       fmt::format("schema_version 1000 is newer than this pi_compare reads "
                   "({})",
                   pi_compare::json_schema_version)},
      {"version_text.json",
       fmt::format("schema_version: expected a version from 1 to {}, found "
                   "the string \"1\"",
                   pi_compare::json_schema_version)},
      {"missing_field.json", "runs[1].stdout: missing"},
      {"wrong_type.json",
       "machine.cores: expected a positive whole number, found the string "
       "\"15\""},
      {"negative_time.json",
       "runs[1].process_seconds: expected a non-negative number, found -0.5"},
      {"null_time.json",
       "runs[0].user_seconds: expected a non-negative number, found null "
       "(what the writer puts for a number that is not finite)"},
      {"negative_count.json",
       "sweep.warmup: expected a non-negative whole number, found -1"},
      {"unparsable_stdout.json",
       "runs[0].stdout: no longer parses as a report (" + reason +
           "), though runs[0].report holds one"},
      {"result_mismatch.json",
       "runs[1].report.result_text: stored as \"3.141592653589793\", but the "
       "run's stdout reads \"3.141592653589731\""},
      {"greeting_mismatch.json",
       "runs[0].report.greetings: stored as 1 greeting, but the run's stdout "
       "reads 2 greetings"},
      {"report_dropped.json",
       "runs[1].report: null, but the run's stdout parses as a report"},
      {"timed_out_report.json",
       "runs[0].report: holds a report for a run that timed out"},
  };
  for (const damaged_case& c : cases) {
    const std::string path = fixture(c.file);
    const load_outcome loaded = read_saved_sweep(path);
    EXPECT_FALSE(loaded.sweep) << c.file;
    const std::string expected = path + ": " + c.problem;
    EXPECT_EQ(loaded.problem.substr(0, expected.size()), expected) << c.file;
    EXPECT_EQ(loaded.problem.find('\n'), std::string::npos) << loaded.problem;
  }
}

TEST(SavedSweep, PathsThatAreNoSweepGiveTheSystemsReason) {
  const pi_test::scratch_folder folder;
  const fs::path& scratch = folder.path();
  // Sparse: as large as the limit allows plus one byte, yet nothing on disk.
  const std::string huge = (scratch / "huge.json").string();
  std::ofstream(huge).put('{');
  fs::resize_file(huge, pi_compare::saved_sweep_max_bytes + 1);

  struct path_case {
    std::string path;
    std::string problem;
  };
  const path_case cases[] = {
      {(scratch / "absent.json").string(), "No such file or directory"},
      {scratch.string(), "Is a directory"},
      {huge, fmt::format("{} bytes, larger than a saved sweep can be (512 "
                         "MiB at most)",
                         pi_compare::saved_sweep_max_bytes + 1)},
  };
  for (const path_case& c : cases) {
    const load_outcome loaded = read_saved_sweep(c.path);
    EXPECT_FALSE(loaded.sweep) << c.path;
    EXPECT_EQ(loaded.problem, c.path + ": " + c.problem);
  }
}

// Messages stay on one line with no raw control or broken bytes, whatever
// the text holds; keys that are not plain names are quoted in the path.
TEST(SavedSweep, MessagesEscapeWhatTheFileHolds) {
  json document = read_json(fixture("negative_count.json"));
  document["sweep"]["warmup"] = 0;
  document["sweep"]["env"]["OMP\nX"] = 3;
  struct text_case {
    std::string text;
    std::string problem;
  };
  const text_case cases[] = {
      {document.dump(),
       "pasted: sweep.env[\"OMP\\nX\"]: expected a string, "
       "found 3"},
      {"{\"schema_version\": \"\xff\"}",
       "pasted: not JSON: line 1, column 21: syntax error while parsing value "
       "- invalid string: ill-formed UTF-8 byte; last read: '\"\\xff'"},
      {"[1,\n\x1b[2J", "pasted: not JSON: line 2, column 1: "},
  };
  for (const text_case& c : cases) {
    const load_outcome loaded = parse_saved_sweep(c.text, "pasted");
    EXPECT_FALSE(loaded.sweep);
    EXPECT_EQ(loaded.problem.substr(0, c.problem.size()), c.problem);
    for (const char byte : loaded.problem) {
      EXPECT_GE(static_cast<unsigned char>(byte), 0x20U) << loaded.problem;
      EXPECT_LE(static_cast<unsigned char>(byte), 0x7eU) << loaded.problem;
    }
  }
}

// Each field is held to the rule its list gives it: the range of a whole
// number, null where a field may be null, a field of version 2 required
// there, the names an enum has, and each element of a list or record.
TEST(SavedSweep, EveryFieldIsHeldToItsRule) {
  // Every run of the configuration "y", which the list below lacks.
  json good = read_json(fixture("good_v1.json"));
  for (json& run : good["runs"]) run["config"] = "y";
  const json configuration = {
      {"label", "x"},
      {"bin_dir", "/bin"},
      {"env", json::object()},
      {"placement", {{"chosen_by", "tool"}, {"variables", json::object()}}}};
  json unknown_choice = configuration;
  unknown_choice["placement"]["chosen_by"] = "nobody";
  struct rule_case {
    const char* path;  // where the value goes, as a JSON pointer
    json value;
    std::string problem;  // after "x.json: "
  };
  const rule_case cases[] = {
      {"/runs/0/exit_status", 3.5,
       "runs[0].exit_status: expected a non-negative whole number, or null, "
       "found 3.5"},
      {"/runs/0/exit_status", 256,
       "runs[0].exit_status: expected at most 255, found 256"},
      {"/sweep/seed", -1,
       "sweep.seed: expected a whole number from 0 to 18446744073709551615, "
       "found -1"},
      {"/sweep/teams/1", 0,
       "sweep.teams[1]: expected a positive whole number, found 0"},
      {"/machine/load_average_end", "x",
       "machine.load_average_end: expected a non-negative number, or null, "
       "found the string \"x\""},
      {"/schema_version", 2, "runs[0].stdout_dropped_bytes: missing"},
      {"/runs/0/affinity",
       json::array({{{"thread", 0}, {"team", 1}, {"cpus", json::array({-1})}}}),
       "runs[0].affinity[0].cpus[0]: expected a non-negative whole number, "
       "found -1"},
      {"/sweep/configurations/0", unknown_choice,
       "sweep.configurations[0].placement.chosen_by: expected \"tool\", "
       "\"user\" or \"unbound\", found the string \"nobody\""},
      {"/sweep/configurations/0", configuration,
       "runs[0].config: names no configuration of sweep.configurations"},
  };
  for (const rule_case& c : cases) {
    json document = good;
    document[json::json_pointer(c.path)] = c.value;
    const load_outcome loaded = parse_saved_sweep(document.dump(), "x.json");
    EXPECT_FALSE(loaded.sweep) << c.path;
    EXPECT_EQ(loaded.problem, "x.json: " + c.problem) << c.path;
  }
}

// A program that printed nothing but a line break has a run with no report.
// Every field a run has had since the first version, as the writer has
// always put it; a file without one of them was damaged after it was
// written, and a default in its place would invent a run that never was
// (a timed-out run read as one that ended by itself, for one).
TEST(SavedSweep, ARunLackingAnyOfItsFieldsIsRefusedNamingIt) {
  const json good = read_json(fixture("good_v1.json"));
  for (const char* field :
       {"order", "program", "team", "warmup", "repeat", "exit_status", "signal",
        "timed_out", "process_seconds", "user_seconds", "system_seconds",
        "max_rss_kib", "stdout", "stderr"}) {
    json document = good;
    ASSERT_EQ(document["runs"][1].erase(field), 1U) << field;
    const load_outcome loaded = parse_saved_sweep(document.dump(), "x.json");
    EXPECT_FALSE(loaded.sweep) << field;
    EXPECT_EQ(loaded.problem,
              std::string("x.json: runs[1].") + field + ": missing")
        << field;
  }
}

TEST(SavedSweep, OutputOfOneEmptyLineLoadsAsARunWithoutReport) {
  const load_outcome loaded =
      read_saved_sweep(fixture("lone_newline_stdout.json"));
  ASSERT_TRUE(loaded.sweep) << loaded.problem;
  const run_record& run = loaded.sweep->outcome.runs.at(1);
  EXPECT_EQ(run.child.out, "\n");
  EXPECT_FALSE(run.report);
  EXPECT_NE(run.parse_problem, "");
}

// The first run of each sweep below is its warm-up.
run_record make_run(const std::string& program, int team, int order,
                    pi_compare::child_result child) {
  return pi_test::run_of(program, team)
      .warmup(order == 0)
      .repeat(order)
      .order(order)
      .child(std::move(child));
}

// Every field of a run record, member by member, without the exporter: a
// field the writer and the loader both dropped or both mangled the same way
// still shows here.
void expect_same_run(const run_record& loaded, const run_record& written) {
  const auto& a = loaded.plan;
  const auto& b = written.plan;
  EXPECT_EQ(
      std::tie(a.program, a.team, a.warmup, a.repeat, a.config_index, a.config),
      std::tie(b.program, b.team, b.warmup, b.repeat, b.config_index,
               b.config));
  EXPECT_EQ(loaded.order, written.order);
  const auto& c = loaded.child;
  const auto& d = written.child;
  EXPECT_EQ(c.exit_status, d.exit_status);
  EXPECT_EQ(std::tie(c.signal, c.timed_out, c.max_rss_kib, c.out, c.err,
                     c.out_dropped, c.err_dropped, c.start_error),
            std::tie(d.signal, d.timed_out, d.max_rss_kib, d.out, d.err,
                     d.out_dropped, d.err_dropped, d.start_error));
  EXPECT_EQ(std::tie(c.wall_seconds, c.user_seconds, c.system_seconds),
            std::tie(d.wall_seconds, d.user_seconds, d.system_seconds));
  EXPECT_EQ(std::tie(c.voluntary_switches, c.involuntary_switches),
            std::tie(d.voluntary_switches, d.involuntary_switches));
  EXPECT_EQ(c.cpu_migrations, d.cpu_migrations);
  EXPECT_EQ(loaded.parse_problem, written.parse_problem);
  EXPECT_EQ(loaded.critical_entries, written.critical_entries);
  EXPECT_EQ(loaded.placement_problem, written.placement_problem);
  ASSERT_EQ(loaded.affinity.has_value(), written.affinity.has_value());
  if (loaded.affinity) {
    ASSERT_EQ(loaded.affinity->size(), written.affinity->size());
    for (std::size_t k = 0; k < loaded.affinity->size(); ++k) {
      const auto& e = (*loaded.affinity)[k];
      const auto& f = (*written.affinity)[k];
      EXPECT_EQ(std::tie(e.thread, e.team, e.cpus),
                std::tie(f.thread, f.team, f.cpus));
    }
  }
  ASSERT_EQ(loaded.report.has_value(), written.report.has_value());
  if (loaded.report) {
    const auto& r = *loaded.report;
    const auto& t = *written.report;
    EXPECT_EQ(std::tie(r.variant, r.result_text, r.result, r.cpu_seconds,
                       r.wtime_seconds, r.timeofday_seconds),
              std::tie(t.variant, t.result_text, t.result, t.cpu_seconds,
                       t.wtime_seconds, t.timeofday_seconds));
    ASSERT_EQ(r.greetings.size(), t.greetings.size());
    for (std::size_t k = 0; k < r.greetings.size(); ++k) {
      EXPECT_EQ(std::tie(r.greetings[k].thread, r.greetings[k].team),
                std::tie(t.greetings[k].thread, t.greetings[k].team));
    }
  }
}

TEST(SavedSweep, WrittenSweepReadsBackTheSame) {
  pi_compare::sweep_results results;
  pi_compare::sweep_context& context = results.context;
  pi_compare::machine_info& machine = context.machine;
  machine.cpu_model = "Some CPU \"x\"";
  machine.usable_cpu_count = 3;
  machine.load_average = 0.25;
  machine.openmp_environment = {{"OMP_PROC_BIND", "true"}};
  machine.compiler = "GNU 12.2.0";
  machine.build_type = "Release";
  machine.build_flags = "-O3";
  machine.date_utc = "2024-01-02T03:04:05Z";
  context.seed = 18446744073709551557U;  // beyond the range of int64
  context.warmup = 1;
  context.runs = 2;
  context.threads = {1, 2};
  context.programs = {"pi_serial_plain", "pi_partial_sums"};
  context.env = {{"OMP_PROC_BIND", "true"}, {"OMP_WAIT_POLICY", "passive"}};
  context.timeout_seconds = 2.5;
  context.sweep_seconds = 0.125;
  context.warnings = {"one warning", "and a second\nover two lines"};
  // Two configurations, the second with a placement of its own, and the
  // goal of --precision.
  pi_compare::configuration_setup reference;
  reference.config = {"gcc", "/a/bin", {{"OMP_WAIT_POLICY", "active"}}};
  reference.placement.variables = pi_compare::tool_placement;
  pi_compare::configuration_setup other;
  other.config = {"clang", "/b/bin", {{"OMP_PROC_BIND", "spread"}}};
  other.placement.chosen_by = pi_compare::placement_choice::user;
  other.placement.variables = {{"OMP_PROC_BIND", "spread"}};
  context.configurations = {reference, other};
  context.precision = 0.02;
  context.max_runs = 30;

  pi_compare::sweep_outcome& outcome = results.outcome;
  pi_compare::child_result openmp;
  openmp.exit_status = 0;
  openmp.wall_seconds = 0.0123;
  openmp.user_seconds = 0.02;
  openmp.max_rss_kib = 3000;
  openmp.out =
      "Hello World from thread = 1 of threads 2\n"
      "Hello World from thread = 0 of threads 2\n"
      "computed pi =        3.141592653589923\n"
      "CPU time (clock)                =      0.01508 sec\n"
      "wall clock time (omp_get_wtime) =     0.007919 sec\n"
      "wall clock time (gettimeofday)  =     0.007922 sec\n";
  pi_compare::child_result plain;
  plain.exit_status = 0;
  plain.wall_seconds = 0.0152;
  plain.out =
      "This program is not compiled with OpenMP\n"
      "computed pi =        3.141592653589731\n"
      "CPU time (clock)                =      0.01411 sec\n"
      "wall clock time (gettimeofday)  =      0.01413 sec\n";
  plain.out_dropped = 12;
  pi_compare::child_result killed;
  killed.signal = 9;
  killed.timed_out = true;
  killed.wall_seconds = 2.5;
  killed.out = "Hello World from thread = 0 of threads 2\n";
  pi_compare::child_result failed;
  failed.exit_status = 127;
  failed.err = "cannot start\n";
  failed.err_dropped = 4;
  failed.start_error = "cannot execute /x/pi_serial_plain: Exec format error";
  outcome.runs = {make_run("pi_partial_sums", 2, 0, openmp),
                  make_run("pi_serial_plain", 1, 1, plain),
                  make_run("pi_partial_sums", 2, 2, killed),
                  make_run("pi_serial_plain", 2, 3, failed)};
  for (std::size_t k : {1U, 3U}) {
    outcome.runs[k].plan.config_index = 1;
    outcome.runs[k].plan.config = "clang";
  }
  for (std::size_t k : {0U, 2U}) outcome.runs[k].plan.config = "gcc";
  // What a sweep records beside the run's own figures.
  run_record& placed = outcome.runs[0];
  placed.affinity = {{{0, 2, {0, 1}}, {1, 2, {2}}}};
  placed.critical_entries = 2;
  placed.child.cpu_migrations = 3;
  placed.child.voluntary_switches = 4;
  placed.child.involuntary_switches = 5;
  outcome.runs[1].placement_problem = "thread 0 ran on CPU 7";
  machine.load_average_end = 0.5;
  machine.others_cpus = 1.25;
  context.max_cell_seconds = 10.0;
  outcome.planned_runs = 8;
  outcome.interruption_signal = 2;

  // A label and fields this version does not know are read and passed over.
  json document = json::parse(pi_compare::json_text(results));
  document["label"] = "before the change";
  document["field_of_a_later_version"] = {{"anything", 1}};
  document["runs"][0]["report"]["later_field"] = nullptr;
  const load_outcome loaded = parse_saved_sweep(document.dump(2), "x.json");
  ASSERT_TRUE(loaded.sweep) << loaded.problem;
  const pi_compare::saved_sweep& sweep = *loaded.sweep;
  EXPECT_EQ(sweep.schema_version, pi_compare::json_schema_version);
  EXPECT_EQ(sweep.label, "before the change");
  EXPECT_EQ(sweep.context.env, context.env);
  EXPECT_EQ(sweep.context.warnings, context.warnings);
  EXPECT_EQ(sweep.outcome.planned_runs, 8U);
  EXPECT_EQ(sweep.outcome.interruption_signal, 2);
  ASSERT_EQ(sweep.outcome.runs.size(), 4U);
  EXPECT_EQ(sweep.outcome.runs[1].child.out_dropped, 12U);
  EXPECT_FALSE(sweep.outcome.runs[2].report);
  EXPECT_EQ(sweep.outcome.runs[3].child.exit_status, std::optional<int>(127));
  EXPECT_EQ(sweep.outcome.runs[3].parse_problem, outcome.runs[3].parse_problem);
  EXPECT_EQ(sweep.outcome.runs[3].plan.config_index, 1U);
  EXPECT_EQ(sweep.outcome.runs[2].plan.config, "gcc");
  EXPECT_EQ(sweep.context.precision, std::optional<double>(0.02));
  EXPECT_EQ(sweep.context.max_runs, 30);
  EXPECT_EQ(sweep.context.max_cell_seconds, std::optional<double>(10.0));
  EXPECT_EQ(sweep.context.machine.load_average_end, std::optional<double>(0.5));
  EXPECT_EQ(sweep.context.machine.others_cpus, std::optional<double>(1.25));
  // Every run as it was, field by field, not only as the exporter shows
  // it; and then the two exports alike.
  for (std::size_t k = 0; k < sweep.outcome.runs.size(); ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    expect_same_run(sweep.outcome.runs[k], outcome.runs[k]);
  }
  EXPECT_EQ(pi_compare::sweep_json(results_of(sweep)),
            pi_compare::sweep_json(results));
}

}  // namespace

namespace {

std::string fixture_text(const std::string& name) {
  return read_json(fixture(name)).dump();
}

// A place in the text: everything before the first `marker`, the marker,
// then `inserted`, then the rest.
std::string inserted_after(std::string text, const std::string& marker,
                           const std::string& inserted) {
  const std::size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return text.insert(at + marker.size(), inserted);
}

// A sweep of one run whose team of 4096 greets in full: small objects, the
// costliest JSON per byte that pi_compare writes.
std::string widest_team_sweep() {
  std::string out;
  for (int thread = 4095; thread >= 0; --thread) {
    out +=
        fmt::format("Hello World from thread = {} of threads 4096\n", thread);
  }
  out +=
      "computed pi =        3.141592653589727\n"
      "CPU time (clock)                =       0.9876 sec\n"
      "wall clock time (omp_get_wtime) =     0.007919 sec\n"
      "wall clock time (gettimeofday)  =     0.007922 sec\n";
  pi_compare::child_result child;
  child.exit_status = 0;
  child.wall_seconds = 0.0105;
  child.out = out;
  pi_compare::sweep_results results;
  results.context.machine.usable_cpu_count = 1;
  results.context.threads = {4096};
  results.context.programs = {"pi_partial_sums"};
  results.context.configurations.emplace_back();
  results.outcome.runs = {make_run("pi_partial_sums", 4096, 1, child)};
  results.outcome.planned_runs = 1;
  // Compact, as a tool that rewrites the file may leave it.
  return json::parse(pi_compare::json_text(results)).dump();
}

// Structures that no sweep has are refused where they start, before they
// are built: a key twice in one object (the second "runs" would replace
// the first), nesting deeper than a sweep, more values than a sweep of the
// file's size holds, two configurations under one label.
TEST(SavedSweep, StructuresNoSweepHasAreRefusedWhereTheyStart) {
  const std::string good = fixture_text("good_v1.json");
  json collided = read_json(fixture("good_v1.json"));
  const json configuration = {
      {"label", "x"},
      {"bin_dir", "/bin"},
      {"env", json::object()},
      {"placement", {{"chosen_by", "tool"}, {"variables", json::object()}}}};
  collided["sweep"]["configurations"] = {configuration, configuration};
  std::string long_array = R"({"schema_version": 2, "runs": [0)";
  for (int k = 0; k < 1000000; ++k) long_array += ",0";
  long_array += "]}";

  struct structure_case {
    const char* what;
    std::string text;
    std::string problem;  // the message after "x.json: ", or its start
  };
  const structure_case cases[] = {
      {"runs given again, empty",
       good.substr(0, good.size() - 1) + R"(,"runs":[]})",
       "the key \"runs\" appears twice; a saved sweep names each field once"},
      {"a newer version, then an older",
       R"({"schema_version": 99, "schema_version": 2})",
       "the key \"schema_version\" appears twice"},
      {"a run's output twice",
       inserted_after(good, R"("runs":[{)", R"("stdout":"",)"),
       "runs[0]: the key \"stdout\" appears twice"},
      {"nesting", std::string(13, '[') + std::string(13, ']'),
       "[0][0][0][0][0][0][0][0][0][0][0][0]: nested deeper than any saved "
       "sweep (12 levels at most)"},
      {"one long array", long_array, "runs[6"},
      {"two configurations under one label", collided.dump(),
       "sweep.configurations[1].label: \"x\" is also the label of "
       "configurations[0]; every configuration needs its own"},
  };
  for (const structure_case& c : cases) {
    const load_outcome loaded = parse_saved_sweep(c.text, "x.json");
    EXPECT_FALSE(loaded.sweep) << c.what;
    const std::string expected = "x.json: " + c.problem;
    EXPECT_EQ(loaded.problem.substr(0, expected.size()), expected) << c.what;
  }
  const load_outcome long_one = parse_saved_sweep(long_array, "x.json");
  EXPECT_NE(long_one.problem.find(": more values than a saved sweep of this "
                                  "size holds (loading would take more than "),
            std::string::npos)
      << long_one.problem;

  const std::string widest = widest_team_sweep();
  const load_outcome loaded = parse_saved_sweep(widest, "x.json");
  ASSERT_TRUE(loaded.sweep) << loaded.problem;
  EXPECT_EQ(loaded.sweep->outcome.runs.at(0).report->greetings.size(), 4096U);
}

// A stop signal ends the wait for a file that has no writer, and a parse.
TEST(SavedSweep, StopSignalEndsTheWaitAndTheParse) {
  const volatile std::sig_atomic_t stop = SIGINT;
  const load_outcome parsed =
      parse_saved_sweep(widest_team_sweep(), "x.json", &stop);
  EXPECT_FALSE(parsed.sweep);
  EXPECT_EQ(parsed.stop_signal, SIGINT);

  const pi_test::scratch_folder folder;
  const std::string fifo = folder.file("baseline.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const load_outcome waited = read_saved_sweep(fifo, &stop);
  EXPECT_FALSE(waited.sweep);
  EXPECT_EQ(waited.problem, "");
  EXPECT_EQ(waited.stop_signal, SIGINT);
}

}  // namespace

namespace {

// The digest a saved sweep compares builds by, against the standard's
// examples: empty, one block, a message that spills into a second block
// for its length, and one of exactly a block.
TEST(FileDigest, MatchesTheStandardExamples) {
  const std::vector<std::pair<std::string, const char*>> cases{
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(64, 'a'),
       "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const auto& [bytes, digest] : cases) {
    EXPECT_EQ(pi_compare::sha256_hex(bytes), digest) << bytes.size();
  }
  EXPECT_FALSE(pi_compare::file_sha256("/nonexistent/pi_serial"));
}

}  // namespace
