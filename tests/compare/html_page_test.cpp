// The HTML page from a seeded stand-in sweep: well formed, nothing fetched,
// the JSON export embedded whole, every figure the JSON's, cells short of
// --precision marked, a strip plot a cell with a dot a run on a labelled
// scale, narrow plot panels; and in a real browser with the network off:
// at a phone's width only the tables scroll, their first column in view;
// sorted by its script, with no error and a picture that is not blank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/child_process.hpp"
#include "base/program_path.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using pi_test::read_file;

// Elements that never have an end tag.
bool is_void(const std::string& name) {
  static const std::vector<std::string> names = {
      "area",  "base", "br",   "col",    "embed", "hr", "img",
      "input", "link", "meta", "source", "track", "wbr"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Past a comment or a declaration at `at`, if one starts there.
bool skip_markup(const std::string& html, std::size_t& at) {
  if (html.compare(at, 4, "<!--") == 0) {
    at = html.find("-->", at);
    return true;
  }
  if (html.compare(at, 2, "<!") == 0 || html.compare(at, 2, "<?") == 0) {
    at = html.find('>', at);
    return true;
  }
  return false;
}

// An end tag: it must close the element opened last.
std::string close_element(const std::string& name,
                          std::vector<std::string>& open) {
  if (open.empty()) return "</" + name + "> closes nothing";
  if (open.back() != name) {
    return "</" + name + "> closes <" + open.back() + ">";
  }
  open.pop_back();
  return {};
}

// Every element closed, in order; raw text of scripts and styles skipped.
// Returns the first problem, or "".
std::string nesting_problem(const std::string& html) {
  std::vector<std::string> open;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string::npos) {
    if (skip_markup(html, at)) {
      if (at == std::string::npos) return "an unclosed comment or declaration";
      continue;
    }
    const std::size_t end = html.find('>', at);
    if (end == std::string::npos) return "an unclosed tag";
    const std::string tag = html.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.empty()) return "an empty tag";
    if (tag[0] == '/') {
      if (std::string problem = close_element(tag.substr(1), open);
          !problem.empty()) {
        return problem;
      }
      continue;
    }
    const std::string name = tag.substr(0, tag.find_first_of(" \n/"));
    if (tag.back() == '/' || is_void(name)) continue;
    if (name == "script" || name == "style") {
      const std::size_t close = html.find("</" + name + ">", at);
      if (close == std::string::npos) return "an unclosed " + name;
      at = close + name.size() + 3;
      continue;
    }
    open.push_back(name);
  }
  return open.empty() ? "" : "<" + open.back() + "> is never closed";
}

// The cells the terminal's table shows: every one but the serial kernel's
// repeats, since its team changes nothing (one row per configuration).
std::size_t cells_shown(const json& summary) {
  std::vector<std::string> serial_configs;
  std::size_t shown = 0;
  for (const json& cell : summary) {
    if (cell["program"] != "pi_serial_plain") {
      ++shown;
    } else if (std::find(serial_configs.begin(), serial_configs.end(),
                         cell["config"]) == serial_configs.end()) {
      serial_configs.push_back(cell["config"]);
      ++shown;
    }
  }
  return shown;
}

class HtmlPage : public testing::Test {
 protected:
  void SetUp() override {
    page_ = folder_.file("sweep.html");
    json_ = folder_.file("sweep.json");
    pi_compare::child_options options;
    // Noisy stand-ins: every cell's runs differ, so sorting shows, and no
    // cell's six runs reach a precision of 1 %. The label would end the
    // embedded data's script element, were it written as it is.
    options.args = {"--bin-dir",   pi_test::locations::fake_bin_dir,
                    "--label",     "</script><b>x&y",
                    "--threads",   "1,2,4",
                    "--seed",      "11",
                    "--precision", "1",
                    "--max-runs",  "6",
                    "--env",       "FAKE_FAULT=noisy",
                    "--vary",      "OMP_WAIT_POLICY=active",
                    "--vary",      "OMP_WAIT_POLICY=passive",
                    "--html",      page_,
                    "--json",      json_};
    options.timeout_seconds = 120.0;
    const auto run =
        pi_compare::run_child(pi_test::locations::pi_compare, options);
    ASSERT_TRUE(run.exit_status == 0 || run.exit_status == 3) << run.err;
    html_ = read_file(page_);
    sweep_ = json::parse(read_file(json_));
  }

  // Headless Chromium with the network off; no program when it is not
  // installed.
  struct browser {
    std::string program;
    std::vector<std::string> args;
  };
  [[nodiscard]] browser offline_chromium() const {
    return {
        pi_compare::find_in_path("chromium"),
        {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--proxy-server=127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
         "--user-data-dir=" + folder_.file("profile"),
         "--enable-logging=stderr", "--v=0"}};
  }

  pi_test::scratch_folder folder_;
  std::string page_;
  std::string json_;
  std::string html_;
  json sweep_;
};

TEST_F(HtmlPage, IsWellFormedAndFetchesNothing) {
  EXPECT_EQ(html_.rfind("<!DOCTYPE html>", 0), 0U);
  EXPECT_EQ(nesting_problem(html_), "");
  static const std::regex reference(
      R"re((?:src|href)\s*=\s*["']([^"']*)["'])re");
  for (std::sregex_iterator it(html_.begin(), html_.end(), reference);
       it != std::sregex_iterator(); ++it) {
    EXPECT_EQ((*it)[1].str().rfind('#', 0), 0U) << (*it)[0].str();
  }
  for (const char* outside : {"@import", "url(", "<link", "<iframe", "<img"}) {
    EXPECT_EQ(html_.find(outside), std::string::npos) << outside;
  }
}

TEST_F(HtmlPage, EmbedsTheJsonExportAndShowsItsFigures) {
  const std::string open =
      R"(<script type="application/json" id="sweep-data">)";
  const std::size_t start = html_.find(open);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = html_.find("</script>", start);
  const json embedded =
      json::parse(html_.substr(start + open.size(), end - start - open.size()));
  EXPECT_EQ(embedded, sweep_);

  // Every row of the compact table carries the JSON's own figures.
  static const std::regex row(
      R"re(<tr data-config="([^"]*)" data-program="([^"]*)" data-team="([0-9]+)">(.*?)</tr>)re");
  static const std::regex value(R"re(data-value="([^"]*)")re");
  // The compact table's rows; the full table a click away has the same.
  const std::size_t table = html_.find(R"(id="compact")");
  ASSERT_NE(table, std::string::npos);
  const std::string compact =
      html_.substr(table, html_.find("</table>", table) - table);
  std::size_t rows = 0;
  std::size_t short_of_precision = 0;
  for (std::sregex_iterator it(compact.begin(), compact.end(), row);
       it != std::sregex_iterator(); ++it) {
    const json* cell = nullptr;
    for (const json& entry : sweep_["summary"]) {
      if (entry["config"] == (*it)[1].str() &&
          entry["program"] == (*it)[2].str() &&
          entry["team"] == std::stoi((*it)[3].str())) {
        cell = &entry;
      }
    }
    ASSERT_NE(cell, nullptr) << (*it)[0].str();
    ++rows;
    std::vector<double> shown;
    const std::string cells = (*it)[4].str();
    for (std::sregex_iterator v(cells.begin(), cells.end(), value);
         v != std::sregex_iterator(); ++v) {
      shown.push_back(std::stod((*v)[1].str()));
    }
    // threads, median, speedup, ns/entry, ratio: as many as the cell has.
    ASSERT_GE(shown.size(), 2U);
    EXPECT_EQ(shown[1], (*cell)["kernel_seconds"]["median"].get<double>());
    // Short of --precision: its median marked as the terminal marks it.
    if ((*cell)["precision_reached"] == false) {
      ++short_of_precision;
      EXPECT_NE(cells.find("*</td>"), std::string::npos) << cells;
    }
    std::vector<double> expected;
    for (const char* key : {"speedup", "lock_cost_ns", "ratio"}) {
      if (!(*cell)[key].is_null()) expected.push_back((*cell)[key]);
    }
    ASSERT_EQ(shown.size(), 2 + expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(shown[2 + k], expected[k]);
    }
  }
  EXPECT_EQ(rows, cells_shown(sweep_["summary"]));
  EXPECT_EQ(short_of_precision, rows);
  EXPECT_NE(html_.find("<p class=\"meta\">* short of --precision"),
            std::string::npos);
}

// The y of every tick on a strip's scale and the time it labels: the dots
// at the top and at the bottom read back, through the scale, as the cell's
// longest and shortest runs.
void expect_scale_reads_the_runs(const std::string& strip, const json& cell) {
  static const std::regex tick(
      R"re(<text class="tick" x="[^"]*" y="([^"]*)" data-value="([^"]*)">[0-9.]+ (s|ms|us)</text>)re");
  static const std::regex dot(
      R"re(<circle class="run" cx="[^"]*" cy="([^"]*)")re");
  std::vector<std::pair<double, double>> ticks;  // y, seconds
  for (std::sregex_iterator it(strip.begin(), strip.end(), tick);
       it != std::sregex_iterator(); ++it) {
    ticks.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
  }
  ASSERT_GE(ticks.size(), 2U) << strip;
  ASSERT_LE(ticks.size(), 6U) << strip;
  std::vector<double> dots;
  for (std::sregex_iterator it(strip.begin(), strip.end(), dot);
       it != std::sregex_iterator(); ++it) {
    dots.push_back(std::stod((*it)[1].str()));
  }
  ASSERT_FALSE(dots.empty());
  const double top = ticks.back().first;
  const double top_time = ticks.back().second;
  const double bottom = ticks.front().first;
  const double bottom_time = ticks.front().second;
  ASSERT_LT(top, bottom) << "a longer time is drawn higher";
  const auto time_at = [&](double y) {
    return bottom_time +
           (bottom - y) / (bottom - top) * (top_time - bottom_time);
  };
  const double longest = cell["kernel_seconds"]["max"];
  const double shortest = cell["kernel_seconds"]["min"];
  const auto [highest, lowest] = std::minmax_element(dots.begin(), dots.end());
  EXPECT_NEAR(time_at(*highest), longest, longest * 0.01) << strip;
  EXPECT_NEAR(time_at(*lowest), shortest, longest * 0.01) << strip;
}

TEST_F(HtmlPage, EveryCellHasAStripPlotWithADotARun) {
  static const std::regex strip(
      R"re(<div class="strip" data-config="([^"]*)" data-program="([^"]*)" data-team="([0-9]+)" data-runs="([0-9]+)">(.*?)</div>)re");
  std::size_t strips = 0;
  for (std::sregex_iterator it(html_.begin(), html_.end(), strip);
       it != std::sregex_iterator(); ++it) {
    const std::string body = (*it)[5].str();
    std::size_t dots = 0;
    for (std::size_t at = body.find("<circle class=\"run\"");
         at != std::string::npos;
         at = body.find("<circle class=\"run\"", at + 1)) {
      ++dots;
    }
    bool found = false;
    for (const json& cell : sweep_["summary"]) {
      if (cell["config"] == (*it)[1].str() &&
          cell["program"] == (*it)[2].str() &&
          cell["team"] == std::stoi((*it)[3].str())) {
        EXPECT_EQ(dots, cell["kernel_seconds"]["count"].get<std::size_t>());
        expect_scale_reads_the_runs(body, cell);
        found = true;
      }
    }
    EXPECT_TRUE(found) << (*it)[0].str().substr(0, 200);
    ++strips;
  }
  EXPECT_EQ(strips, cells_shown(sweep_["summary"]));
}

#ifdef PI_HAVE_GNUPLOT
// Each plot panel is an SVG of its own, narrow enough that its text stays
// readable when a phone draws it at full width.
TEST_F(HtmlPage, EachPlotPanelIsNarrowEnoughToRead) {
  static const std::regex panel(
      R"re(<div class="plot"><svg\s[^>]*viewBox="0 0 ([0-9]+) )re");
  std::size_t panels = 0;
  for (std::sregex_iterator it(html_.begin(), html_.end(), panel);
       it != std::sregex_iterator(); ++it) {
    EXPECT_LE(std::stoi((*it)[1].str()), 520) << (*it)[0].str();
    ++panels;
  }
  // Speedup, the cost of an entry, and the ratio of the two configurations.
  EXPECT_EQ(panels, 3U);
}
#endif

// Laid out 390 px wide in a real browser: no element but those inside a
// table's scrolling box reaches past the right edge, and a table scrolled
// to its end still shows each row's first cell at its left.
TEST_F(HtmlPage, OnANarrowScreenOnlyTheTablesScroll) {
  const browser chromium = offline_chromium();
  if (chromium.program.empty()) {
    GTEST_SKIP() << "Chromium is not installed (Debian package chromium); "
                    ".ci/run installs it";
  }
  // A headless window is never narrower than 500 px; the page's own width
  // stands in for a phone's (it has no rule that asks the window's).
  std::string narrow = html_;
  narrow.insert(narrow.find("<style>") + 7, "html { width: 390px; }");
  narrow.insert(narrow.rfind("</body>"), R"(<script>
var outside = [];
document.querySelectorAll('body *').forEach(function (e) {
  if (e.closest('.scroll') || e.parentElement.closest('svg')) return;
  if (e.getBoundingClientRect().right > 391) outside.push(e.tagName);
});
var box = document.getElementById('compact').parentElement;
box.scrollLeft = box.scrollWidth;
var first = box.querySelector('tbody td').getBoundingClientRect().left;
var kept = box.scrollLeft > 0 &&
    Math.abs(first - box.getBoundingClientRect().left) < 2;
document.body.setAttribute('data-outside', outside.join(' '));
document.body.setAttribute('data-first-kept', kept ? 'yes' : 'no');
</script>)");
  const std::string copy = folder_.file("narrow.html");
  {
    std::ofstream out(copy);
    out << narrow;
  }
  pi_compare::child_options dump;
  dump.args = chromium.args;
  dump.args.insert(dump.args.end(), {"--dump-dom", "file://" + copy});
  dump.timeout_seconds = 90.0;
  const auto dumped = pi_compare::run_child(chromium.program, dump);
  ASSERT_EQ(dumped.exit_status, std::optional<int>(0)) << dumped.err;
  EXPECT_NE(dumped.out.find(R"(data-outside="")"), std::string::npos)
      << dumped.out.substr(0, dumped.out.find("<h1>"));
  EXPECT_NE(dumped.out.find(R"(data-first-kept="yes")"), std::string::npos);
}

// The page in headless Chromium with the network off: its script sorts the
// table on load (#sort=3: the median column after config, program and
// threads), leaves it as it is for a column it does not have (#sort=99),
// raises no error, and draws a page that is not blank.
TEST_F(HtmlPage, ABrowserSortsItWithoutErrorAndDrawsIt) {
  const browser offline = offline_chromium();
  if (offline.program.empty()) {
    GTEST_SKIP() << "Chromium is not installed (Debian package chromium); "
                    ".ci/run installs it";
  }
  const std::string& chromium = offline.program;
  pi_compare::child_options dump;
  dump.args = offline.args;
  dump.args.insert(dump.args.end(),
                   {"--dump-dom", "file://" + page_ + "#sort=3"});
  dump.timeout_seconds = 90.0;
  const auto dumped = pi_compare::run_child(chromium, dump);
  ASSERT_EQ(dumped.exit_status, std::optional<int>(0)) << dumped.err;
  EXPECT_EQ(dumped.err.find("Uncaught"), std::string::npos) << dumped.err;
  EXPECT_NE(dumped.out.find("data-sorted=\"3\""), std::string::npos);
  const std::size_t table = dumped.out.find("id=\"compact\"");
  ASSERT_NE(table, std::string::npos);
  const std::string compact =
      dumped.out.substr(table, dumped.out.find("</table>", table) - table);
  // Each row's figures in order: threads, then the median.
  static const std::regex row("<tr data-config[^>]*>(.*?)</tr>");
  static const std::regex value(R"re(data-value="([^"]*)")re");
  std::vector<double> medians;
  for (std::sregex_iterator it(compact.begin(), compact.end(), row);
       it != std::sregex_iterator(); ++it) {
    const std::string cells = (*it)[1].str();
    std::sregex_iterator figure(cells.begin(), cells.end(), value);
    if (figure == std::sregex_iterator() ||
        ++figure == std::sregex_iterator()) {
      continue;
    }
    medians.push_back(std::stod((*figure)[1].str()));
  }
  ASSERT_GT(medians.size(), 2U);
  EXPECT_TRUE(std::is_sorted(medians.begin(), medians.end()));

  // A column the table does not have sorts nothing, without an error.
  dump.args.back() = "file://" + page_ + "#sort=99";
  const auto unsorted = pi_compare::run_child(chromium, dump);
  ASSERT_EQ(unsorted.exit_status, std::optional<int>(0)) << unsorted.err;
  EXPECT_EQ(unsorted.err.find("Uncaught"), std::string::npos) << unsorted.err;
  EXPECT_EQ(unsorted.out.find("data-sorted="), std::string::npos);

  pi_compare::child_options shot;
  shot.args = offline.args;
  const std::string picture = folder_.file("page.png");
  shot.args.insert(shot.args.end(),
                   {"--window-size=1280,1600", "--screenshot=" + picture,
                    "file://" + page_});
  shot.timeout_seconds = 90.0;
  const auto taken = pi_compare::run_child(chromium, shot);
  ASSERT_EQ(taken.exit_status, std::optional<int>(0)) << taken.err;
  // A blank page of that size compresses to a few kilobytes.
  EXPECT_GT(fs::file_size(picture), 40000U);
}

}  // namespace
