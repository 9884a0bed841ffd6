// One sweep of the real programs, with every export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using nlohmann::json;
using pi_test::read_file;
using pi_test::run_compare;

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, ',');) {
    fields.push_back(field);
  }
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// A CSV field as the JSON value it must equal: a number reads back to the
// very double, a missing value is an empty field.
bool same_value(const std::string& field, const json& value) {
  if (value.is_null()) return field.empty();
  if (value.is_boolean())
    return field == (value.get<bool>() ? "true" : "false");
  if (value.is_string()) return field == value.get<std::string>();
  return !field.empty() && std::stod(field) == value.get<double>();
}

// Each CSV column by its header, mapped to the JSON field it exports: the
// two files of one sweep must say the same of every run.
void expect_csv_matches_json(const std::string& csv, const json& runs) {
  const std::map<std::string, std::string> field_of{
      {"order", "/order"},
      {"config", "/config"},
      {"program", "/program"},
      {"team", "/team"},
      {"warmup", "/warmup"},
      {"repeat", "/repeat"},
      {"exit_status", "/exit_status"},
      {"timed_out", "/timed_out"},
      {"result", "/report/result_text"},
      {"cpu_seconds", "/report/cpu_seconds"},
      {"wtime_seconds", "/report/wtime_seconds"},
      {"timeofday_seconds", "/report/timeofday_seconds"},
      {"process_seconds", "/process_seconds"},
      {"user_seconds", "/user_seconds"},
      {"system_seconds", "/system_seconds"},
      {"max_rss_kib", "/max_rss_kib"}};
  std::stringstream lines(csv);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const std::vector<std::string> header = fields_of(line);
  for (const std::string& column : header) {
    EXPECT_EQ(field_of.count(column), 1U) << "unmapped column " << column;
  }
  for (const json& run : runs) {
    ASSERT_TRUE(std::getline(lines, line));
    const std::vector<std::string> fields = fields_of(line);
    ASSERT_EQ(fields.size(), header.size()) << line;
    for (std::size_t k = 0; k < header.size(); ++k) {
      const auto found = field_of.find(header[k]);
      if (found == field_of.end()) continue;
      const json::json_pointer pointer(found->second);
      const json value = run.contains(pointer) ? run[pointer] : json();
      EXPECT_TRUE(same_value(fields[k], value))
          << header[k] << ": " << fields[k] << " in the CSV, " << value
          << " in the JSON";
    }
  }
  EXPECT_FALSE(std::getline(lines, line)) << "a row more than runs: " << line;
}

TEST(CompareEndToEnd, RealSweepExportsEveryRunAndCell) {
  const pi_test::scratch_folder scratch;
  const std::string dir = scratch.file("");
  // Few runs: under the thread sanitizer on two cores each per-term run
  // takes seconds.
  std::vector<std::string> args{"--threads", "1,2",    "--runs",
                                "1",         "--seed", "7"};
  for (const char* kind : {"json", "csv", "markdown"}) {
    args.insert(args.end(), {std::string("--") + kind, dir + "sweep." + kind});
  }
#ifdef PI_HAVE_GNUPLOT
  args.insert(args.end(), {"--plot", dir + "sweep.svg"});
#endif
  const auto run = run_compare(args);
  ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  EXPECT_NE(run.out.find("seed 7"), std::string::npos) << run.out;

  // Programs, teams, warm-up and run, the serial kernel without OpenMP at
  // one team; where the runtime can count, one counting run more for each
  // cell built with OpenMP.
  const std::size_t cells = std::size_t{3} * 2 + 1;
  const std::size_t runs_expected = cells * (1 + 1);
#ifdef PI_COUNTS_CRITICAL
  const std::size_t counting_runs = std::size_t{3} * 2;
#else
  const std::size_t counting_runs = 0;
#endif
  const auto document = nlohmann::json::parse(read_file(dir + "sweep.json"));
  EXPECT_EQ(document["schema_version"], 3);
  EXPECT_EQ(document["sweep"]["seed"], 7);
  ASSERT_EQ(document["runs"].size(), runs_expected + counting_runs);
  std::size_t counted = 0;
  for (const auto& entry : document["runs"]) {
    EXPECT_EQ(entry["exit_status"], 0);
    EXPECT_FALSE(entry["report"].is_null());
    if (entry["critical_entries"].is_null()) continue;
    ++counted;
    const std::string program = entry["program"];
    const int team = entry["team"];
    EXPECT_EQ(entry["critical_entries"], program == "pi_locked_terms" ? 10000000
                                         : program == "pi_partial_sums" ? team
                                                                        : 0)
        << entry.dump();
  }
  EXPECT_EQ(counted, counting_runs);
  const std::string warnings = document["warnings"].dump();
  // The build decides which of the two holds.
  // cppcheck-suppress knownConditionTrueFalse
  EXPECT_EQ(
      warnings.find("critical entries are not counted") == std::string::npos,
      counting_runs > 0)
      << warnings;
  EXPECT_EQ(document["summary"].size(), cells);
  EXPECT_TRUE(document["violations"].empty());

  const std::string csv = read_file(dir + "sweep.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'),
            static_cast<long>(runs_expected + counting_runs + 1));
  expect_csv_matches_json(csv, document["runs"]);

  const std::string markdown = read_file(dir + "sweep.markdown");
  // pi_serial_plain has no team: one row, with "-" for its threads.
  EXPECT_NE(markdown.find("| pi_serial_plain | - |"), std::string::npos)
      << markdown;
  for (const char* program :
       {"pi_serial", "pi_partial_sums", "pi_locked_terms"}) {
    for (const char* team : {"1", "2"}) {
      EXPECT_NE(
          markdown.find(std::string("| ") + program + " | " + team + " |"),
          std::string::npos)
          << program << " with " << team << "\n"
          << markdown;
    }
  }
}

}  // namespace
