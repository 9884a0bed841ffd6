// Seeded stand-in sweeps whose table, JSON, CSV and Markdown must match the
// files kept in tests/golden/ byte for byte once what the machine decides
// (its name, the wall and CPU time of each process, the date) is masked.
// PI_UPDATE_GOLDEN=1 rewrites the kept files from this build's output.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "model/schema.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

using pi_test::read_file;

void replace_all(std::string& text, const std::string& from,
                 const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Figures of the process as the kernel accounted it, what else the machine
// ran meanwhile, and the machine.
bool machine_decides(const std::string& key) {
  static const std::vector<std::string> keys = {"machine",
                                                "process_seconds",
                                                "user_seconds",
                                                "system_seconds",
                                                "max_rss_kib",
                                                "sweep_seconds",
                                                "cpu_per_wall",
                                                "load_average",
                                                "date_utc",
                                                "cpu_model",
                                                "cores",
                                                "compiler",
                                                "build_flags",
                                                "build_type",
                                                "openmp_environment",
                                                "cpu_migrations",
                                                "voluntary_switches",
                                                "involuntary_switches",
                                                "disturbed_runs",
                                                "disturbance_explains_spread"};
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// NOLINTNEXTLINE(misc-no-recursion): an export is a few levels deep
void mask_json(json& value) {
  if (value.is_object()) {
    for (auto item = value.begin(); item != value.end(); ++item) {
      if (machine_decides(item.key())) {
        item.value() = "*";
      } else if (item.key() == "program_sha256" && item.value().is_object()) {
        // The stand-in's own bytes: every edit of it would change the files.
        for (json& digest : item.value()) digest = "*";
      } else if (item.key() == "tool_version" && item.value().is_string()) {
        // The commit is the build's, not the sweep's: the version is kept.
        const std::string version = item.value().get<std::string>();
        item.value() = version.substr(0, version.find(" ("));
      } else {
        mask_json(item.value());
      }
    }
  } else if (value.is_array()) {
    for (json& item : value) mask_json(item);
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A row of a table split into its cells: on runs of two or more blanks in
// the terminal's layout, on '|' in Markdown and on ',' in CSV.
std::vector<std::string> cells_of(const std::string& line, char layout) {
  std::vector<std::string> cells;
  if (layout == 't') {
    static const std::regex gap(" {2,}");
    std::sregex_token_iterator it(line.begin(), line.end(), gap, -1);
    for (; it != std::sregex_token_iterator(); ++it) cells.push_back(*it);
  } else {
    std::stringstream stream(line);
    for (std::string cell; std::getline(stream, cell, layout);) {
      cells.push_back(cell);
    }
  }
  return cells;
}

const std::vector<std::string> machine_columns = {
    "process ms",   "CPU/wall",       "process_seconds",
    "user_seconds", "system_seconds", "max_rss_kib"};

// The indices of the cells that head a column the machine decides.
std::vector<std::size_t> machine_column_indices(
    const std::vector<std::string>& cells) {
  std::vector<std::size_t> found;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    std::string cell = cells[c];
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    if (std::find(machine_columns.begin(), machine_columns.end(), cell) !=
        machine_columns.end()) {
      found.push_back(c);
    }
  }
  return found;
}

// The row with those columns' values masked, its cells joined again.
std::string masked_row(std::vector<std::string> row,
                       const std::vector<std::size_t>& columns, char layout) {
  for (const std::size_t c : columns) {
    if (c < row.size() &&
        row[c].find_first_not_of(" -:") != std::string::npos) {
      row[c] = "*";
    }
  }
  const std::string separator =
      layout == 't' ? std::string(" ~ ") : std::string(1, layout);
  std::string joined;
  for (std::size_t c = 0; c < row.size(); ++c) {
    if (c > 0) joined += separator;
    joined += row[c];
  }
  return joined;
}

// Masks the columns the machine decides in every table of the text; a
// table starts at a heading row naming one of them and ends at a blank line.
std::string mask_tables(const std::string& text, char layout) {
  std::string masked;
  std::vector<std::size_t> columns;
  for (const std::string& line : lines_of(text)) {
    const std::vector<std::string> cells = cells_of(line, layout);
    const std::vector<std::size_t> found = machine_column_indices(cells);
    if (!found.empty()) {
      columns = found;
    } else if (line.empty()) {
      columns.clear();
    }
    const bool data_row = !columns.empty() && found.empty();
    // A terminal heading's gaps follow the widest cell under them, which the
    // machine can decide (a runs cell that counts disturbed runs).
    const bool terminal_heading = !found.empty() && layout == 't';
    masked += (data_row           ? masked_row(cells, columns, layout)
               : terminal_heading ? masked_row(cells, {}, layout)
                                  : line) +
              '\n';
  }
  return masked;
}

// The heading as one line: where it wraps depends on how long the
// machine's name is.
std::string unwrapped_heading(std::string text) {
  const std::size_t end = text.find("\n\n");
  std::replace(text.begin(),
               text.begin() + static_cast<std::ptrdiff_t>(
                                  end == std::string::npos ? 0 : end),
               '\n', ' ');
  return text;
}

// The terminal's paragraphs that name the scratch folder, each as one line:
// where they wrap depends on how long the folder's path is, which TMPDIR
// decides. A paragraph's later lines are indented by two blanks.
std::string joined_where_masked(const std::string& text) {
  std::vector<std::string> paragraphs;
  for (const std::string& line : lines_of(text)) {
    const bool continues = !paragraphs.empty() && line.size() > 2 &&
                           line.rfind("  ", 0) == 0 && line[2] != ' ';
    if (continues) {
      paragraphs.back() += '\n' + line;
    } else {
      paragraphs.push_back(line);
    }
  }
  std::string joined;
  for (std::string& paragraph : paragraphs) {
    if (paragraph.find("TMP/") != std::string::npos) {
      replace_all(paragraph, "\n  ", " ");
    }
    joined += paragraph + '\n';
  }
  return joined;
}

struct scenario_files {
  fs::path folder;
  [[nodiscard]] std::string json_path() const {
    return (folder / "sweep.json").string();
  }
  [[nodiscard]] std::string csv_path() const {
    return (folder / "sweep.csv").string();
  }
  [[nodiscard]] std::string md_path() const {
    return (folder / "sweep.md").string();
  }
};

class GoldenOutputs : public testing::Test {
 protected:
  // Runs pi_compare with every export into a folder of its own and returns
  // its exit status; the outputs are then checked by check().
  int run(const std::string& name, std::vector<std::string> args,
          scenario_files& files) {
    files.folder = work_.path() / name;
    fs::create_directories(files.folder);
    args.insert(args.end(), {"--json", files.json_path(), "--csv",
                             files.csv_path(), "--markdown", files.md_path()});
    pi_compare::child_options options;
    options.args = std::move(args);
    for (const char* name_of :
         {"OMP_NUM_THREADS", "OMP_PROC_BIND", "OMP_PLACES", "OMP_DYNAMIC",
          "OMP_THREAD_LIMIT", "GOMP_CPU_AFFINITY", "KMP_AFFINITY", "NO_COLOR",
          "COLUMNS"}) {
      options.env[name_of] = std::nullopt;
    }
    options.timeout_seconds = 120.0;
    const pi_compare::child_result result =
        pi_compare::run_child(pi_test::locations::pi_compare, options);
    table_ = result.out;
    return result.exit_status.value_or(-1);
  }

  std::string masked(std::string text, const std::string& machine_line) {
    replace_all(text, work_.path().string(), "TMP");
    replace_all(text, pi_test::locations::fake_bin_dir, "FAKE_BIN");
    if (!machine_line.empty()) replace_all(text, machine_line, "MACHINE");
    // What other work on the machine did: the load around the sweep, and
    // the runs it disturbed.
    static const std::vector<std::pair<std::regex, std::string>> others = {
        {std::regex(
             R"(,\s+load\s+average\s+[0-9.]+\s+at\s+the\s+start)"
             R"((\s+and\s+[0-9.]+\s+at\s+the\s+end)?)"
             R"((,\s+and\s+other\s+processes\s+kept\s+[0-9.]+\s+of)"
             R"(\s+the\s+[0-9]+\s+CPUs?\s+busy\s+during\s+the\s+sweep)?)"),
         ", load average *"},
        {std::regex(R"( \([0-9]+ disturbed\))"), ""},
        {std::regex(R"(, [0-9]+ disturbed\))"), ")"},
        // The sentence may be wrapped over several lines, the later ones
        // indented.
        {std::regex(R"(Disturbed runs \([\s\S]*?\):.*(\n  .*)*)"),
         "Disturbed runs: *"}};
    for (const auto& [pattern, by] : others) {
      text = std::regex_replace(text, pattern, by);
    }
    // The load average of two sweeps differs as it likes.
    std::string kept;
    for (const std::string& line : lines_of(text)) {
      if (line.find("differs: load average") == std::string::npos) {
        kept += line + '\n';
      }
    }
    return kept;
  }

  void check(const std::string& name, const scenario_files& files) {
    json sweep = json::parse(read_file(files.json_path()));
    const std::string machine_line =
        sweep["machine"]["cpu_model"].get<std::string>() + " (" +
        std::to_string(sweep["machine"]["cores"].get<int>()) + " cores)";
    mask_json(sweep);
    for (const char* comparisons : {"baseline", "baselines"}) {
      if (!sweep.contains(comparisons)) continue;
      json& all = sweep[comparisons];
      std::vector<json*> each;
      if (all.is_array()) {
        for (json& comparison : all) each.push_back(&comparison);
      } else {
        each.push_back(&all);
      }
      for (json* comparison : each) {
        json& differences = (*comparison)["differences"];
        differences.erase(std::remove_if(differences.begin(), differences.end(),
                                         [](const json& line) {
                                           return line.get<std::string>().rfind(
                                                      "load average", 0) == 0;
                                         }),
                          differences.end());
      }
    }
    json& warnings = sweep["warnings"];
    warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                  [](const json& warning) {
                                    const auto text =
                                        warning.get<std::string>();
                                    return text.rfind("CPU migrations", 0) == 0;
                                  }),
                   warnings.end());
    const std::vector<std::pair<std::string, std::string>> outputs = {
        {"table.txt",
         masked(mask_tables(unwrapped_heading(table_), 't'), machine_line)},
        {"sweep.json", masked(sweep.dump(1) + '\n', machine_line)},
        {"sweep.csv",
         masked(mask_tables(read_file(files.csv_path()), ','), machine_line)},
        {"sweep.md",
         masked(mask_tables(read_file(files.md_path()), '|'), machine_line)},
    };
    const fs::path kept = fs::path(pi_test::locations::golden_dir) / name;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
    const char* update = std::getenv("PI_UPDATE_GOLDEN");
    for (const auto& [file, text] : outputs) {
      if (update != nullptr && std::string(update) == "1") {
        fs::create_directories(kept);
        std::ofstream(kept / file, std::ios::binary) << text;
        continue;
      }
      if (file == "table.txt") {
        EXPECT_EQ(joined_where_masked(text),
                  joined_where_masked(read_file(kept / file)))
            << name << '/' << file;
      } else {
        EXPECT_EQ(text, read_file(kept / file)) << name << '/' << file;
      }
    }
  }

  pi_test::scratch_folder work_;
  std::string table_;
};

const std::vector<std::string> fake_sweep = {
    "--bin-dir", pi_test::locations::fake_bin_dir,
    "--threads", "1,2",
    "--runs",    "6",
    "--warmup",  "1",
    "--seed",    "7",
    "--label",   "golden"};

std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST_F(GoldenOutputs, OneConfiguration) {
  scenario_files files;
  EXPECT_EQ(run("one", fake_sweep, files), 0);
  check("one_configuration", files);
}

TEST_F(GoldenOutputs, TwoConfigurations) {
  scenario_files files;
  EXPECT_EQ(run("two",
                with(fake_sweep, {"--vary", "FAKE_FAULT=none", "--vary",
                                  "FAKE_FAULT=slow"}),
                files),
            0);
  check("two_configurations", files);
}

TEST_F(GoldenOutputs, AgainstABaselineAndMerged) {
  scenario_files before;
  ASSERT_EQ(run("before", fake_sweep, before), 0);
  scenario_files after;
  EXPECT_EQ(
      run("after",
          {"--bin-dir", pi_test::locations::fake_bin_dir, "--threads", "1,2",
           "--runs", "6", "--warmup", "0", "--seed", "8", "--label", "after",
           "--env", "FAKE_FAULT=slow", "--baseline", before.json_path()},
          after),
      3);
  check("baseline", after);

  scenario_files merged;
  EXPECT_EQ(
      run("merged",
          {"report", before.json_path(), after.json_path(), "--reference"},
          merged),
      3);
  check("report_merge", merged);
}

// A stand-in sends pi_compare SIGTERM from its first partial-sum run: the
// sweep ends there, with every export of the runs before it.
TEST_F(GoldenOutputs, Interrupted) {
  scenario_files files;
  // A seed whose plan reaches the stopping run after a few others, so that
  // the exports hold runs.
  std::vector<std::string> args =
      with(fake_sweep, {"--env", "FAKE_FAULT=stop-parent"});
  *(std::find(args.begin(), args.end(), "--seed") + 1) = "12";
  EXPECT_EQ(run("interrupted", args, files), 128 + SIGTERM);
  check("interrupted", files);
}

// Objects whose keys are the user's (environment variable names).
bool holds_free_keys(const std::string& key) {
  return key == "env" || key == "openmp_environment" || key == "variables" ||
         key == "program_sha256" || key == "identical_programs";
}

// NOLINTNEXTLINE(misc-no-recursion): an export is a few levels deep
void collect_keys(const json& value, std::set<std::string>& keys) {
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      keys.insert(key);
      if (!holds_free_keys(key)) collect_keys(item, keys);
    }
  } else if (value.is_array()) {
    for (const json& item : value) collect_keys(item, keys);
  }
}

// The export writes no field the schema lacks, and every field of the
// schema is written by one of these sweeps: two configurations against a
// baseline, three saved sweeps merged with the first as the reference, and
// a sweep with a violation.
TEST_F(GoldenOutputs, EveryFieldWrittenIsInTheSchemaAndBack) {
  const std::vector<std::string> two = with(
      fake_sweep, {"--vary", "FAKE_FAULT=none", "--vary", "FAKE_FAULT=slow"});
  scenario_files before;
  ASSERT_EQ(run("before", two, before), 0);
  scenario_files after;
  ASSERT_EQ(run("after",
                with(two, {"--precision", "50", "--max-cell-seconds", "10",
                           "--baseline", before.json_path()}),
                after),
            0);
  // The first sweep again as a file of its own: one file named twice is
  // merged once.
  const std::string again = before.json_path() + ".again.json";
  std::filesystem::copy_file(before.json_path(), again);
  scenario_files merged;
  ASSERT_EQ(run("merged",
                {"report", before.json_path(), after.json_path(), again,
                 "--reference"},
                merged),
            0);
  scenario_files broken;
  ASSERT_EQ(run("broken",
                with(fake_sweep, {"--env", "FAKE_FAULT=serial-value"}), broken),
            1);
  // Places shown and broken, and runs whose times vary, over enough teams
  // for every scaling law.
  scenario_files placed;
  ASSERT_EQ(
      run("placed",
          {"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
           "1,2,3,4", "--runs", "6", "--warmup", "0", "--seed", "7", "--vary",
           "FAKE_FAULT=noisy", "--vary", "FAKE_FAULT=foreign-cpu"},
          placed),
      1);
  std::set<std::string> written;
  for (const scenario_files* files :
       {&before, &after, &merged, &broken, &placed}) {
    collect_keys(json::parse(read_file(files->json_path())), written);
  }
  const std::set<std::string> schema(std::begin(pi_compare::all_keys),
                                     std::end(pi_compare::all_keys));
  for (const std::string& key : written) {
    EXPECT_EQ(schema.count(key), 1U)
        << "written but not in the schema: " << key;
  }
  for (const std::string& key : schema) {
    EXPECT_EQ(written.count(key), 1U)
        << "in the schema but never written: " << key;
  }
}

}  // namespace
