// What other work did on the machine: the kernel's accounts read from their
// text, the rule that calls the machine busy, and the sentence said first
// by the terminal, the page and the Markdown.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysing/busy_machine.hpp"
#include "running/cpu_load.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace {

using pi_compare::busy_ticks_in;
using pi_test::read_file;
using pi_test::run_compare;

// Two CPUs of a machine of three as the kernel accounts them: user nice
// system idle iowait irq softirq steal guest guest_nice.
const std::string stat_text =
    "cpu  600 60 300 9000 90 6 3 30 100 0\n"
    "cpu0 100 10 50 3000 30 1 1 10 100 0\n"
    "cpu1 200 20 100 3000 30 2 1 10 0 0\n"
    "cpu2 300 30 150 3000 30 3 1 10 0 0\n"
    "intr 12345 0 0\n"
    "ctxt 999\n";

TEST(MachineLoadReadings, BusyTicksCountEverythingButIdleAndIoWait) {
  struct reading_case {
    std::string text;
    std::vector<int> cpus;
    std::optional<std::uint64_t> busy;
  };
  const std::vector<reading_case> cases = {
      // Guest time is already within user: counted once.
      {stat_text, {0}, 172},
      {stat_text, {0, 2}, 172 + 494},
      {stat_text, {}, 999},
      // A usable CPU the kernel gives no line for, or a line cut short.
      {stat_text, {0, 3}, std::nullopt},
      {"cpu0 100 10\n", {0}, std::nullopt},
      {"cpu0 100 x 50 3000\n", {0}, std::nullopt},
      // A kernel without irq, softirq and steal.
      {"cpu0 100 10 50 3000\n", {0}, 160},
      {"", {}, std::nullopt},
  };
  for (const reading_case& one : cases) {
    EXPECT_EQ(busy_ticks_in(one.text, one.cpus), one.busy) << one.text;
  }
}

TEST(MachineLoadReadings, LoadAverageAndOthersCpus) {
  EXPECT_EQ(pi_compare::load_average_in("19.83 21.04 15.00 3/277 3887\n"),
            std::optional<double>(19.83));
  EXPECT_EQ(pi_compare::load_average_in(""), std::nullopt);
  EXPECT_EQ(pi_compare::load_average_in("busy"), std::nullopt);
  // 3000 ticks at 100 a second are 30 CPU seconds over 10 s, 6 of them
  // this process's own: others kept 2.4 CPUs busy.
  EXPECT_DOUBLE_EQ(pi_compare::others_cpus(3000, 100.0, 6.0, 10.0, 15), 2.4);
  // The ticks' rounding can put the own time above the machine's.
  EXPECT_DOUBLE_EQ(pi_compare::others_cpus(590, 100.0, 6.0, 10.0, 15), 0.0);
  EXPECT_DOUBLE_EQ(pi_compare::others_cpus(3000, 100.0, 6.0, 0.0, 15), 0.0);
  // Whole ticks over a short sweep can pass every CPU: held to them.
  EXPECT_DOUBLE_EQ(pi_compare::others_cpus(3100, 100.0, 0.0, 2.0, 15), 15.0);
}

struct busy_case {
  const char* what;
  double start;
  std::optional<double> end;
  std::optional<double> others;
  std::vector<int> teams;
  const char* verdict;  // "" idle, else how the large teams fared
};

TEST(BusyMachineSentence, SaysBusyOnlyWhereOthersTookTheFreeCpus) {
  // 15 usable CPUs throughout.
  const std::vector<busy_case> cases = {
      {"idle, the largest team on every CPU", 0.9, 0.9, 0.9, {1, 15}, ""},
      {"the sweep's own team at the end, nothing measured",
       0.5,
       15.0,
       std::nullopt,
       {1, 15},
       ""},
      {"others within what the sweep leaves free",
       3.5,
       5.5,
       3.5,
       {1, 2, 4, 8},
       ""},
      {"a saved sweep without the later readings",
       0.5,
       std::nullopt,
       std::nullopt,
       {1, 15},
       ""},
      {"load at the start above the free CPUs", 8.0, 8.0, 8.0, {1, 8}, "ran"},
      {"load at the end a CPU above every CPU, nothing measured",
       0.5,
       16.0,
       std::nullopt,
       {1, 15},
       "may have run"},
      {"others' CPUs above the free ones", 0.5, 4.0, 7.5, {1, 8}, "ran"},
      {"a lagging load, where the CPUs measured had room",
       16.0,
       16.0,
       2.0,
       {1, 2},
       ""},
      {"a build just ended, nothing taken during the sweep",
       1.1,
       3.9,
       0.0,
       {1, 15},
       ""},
  };
  for (const busy_case& one : cases) {
    pi_compare::sweep_context context;
    context.machine.usable_cpu_count = 15;
    context.machine.load_average = one.start;
    context.machine.load_average_end = one.end;
    context.machine.others_cpus = one.others;
    context.threads = one.teams;
    const std::string sentence = pi_compare::busy_machine_sentence(context);
    if (std::string(one.verdict).empty()) {
      EXPECT_EQ(sentence, "") << one.what;
      continue;
    }
    EXPECT_NE(sentence.find(std::string(" ") + one.verdict +
                            " slower than this machine runs them idle."),
              std::string::npos)
        << one.what << ": " << sentence;
  }
}

TEST(BusyMachineSentence, GivesEveryReadingItHas) {
  pi_compare::sweep_context context;
  context.machine.usable_cpu_count = 15;
  context.machine.load_average = 19.83;
  context.threads = {1, 15};
  EXPECT_EQ(pi_compare::busy_machine_sentence(context),
            "The machine was busy: load average 19.8 at the start; every "
            "team may have run slower than this machine runs them idle.");
  context.machine.load_average_end = 21.04;
  context.machine.others_cpus = 12.34;
  EXPECT_EQ(pi_compare::busy_machine_sentence(context),
            "The machine was busy: load average 19.8 at the start and 21.0 at "
            "the end, and other processes kept 12.3 of the 15 CPUs busy "
            "during the sweep; teams of more than 2 threads ran slower than "
            "this machine runs them idle.");
  // The busiest reading leaves the teams it does not reach whole.
  context.machine.load_average = 8.0;
  context.machine.load_average_end = 8.0;
  context.machine.others_cpus = 7.6;
  context.threads = {1, 8};
  EXPECT_EQ(pi_compare::busy_machine_sentence(context),
            "The machine was busy: load average 8.0 at the start and 8.0 at "
            "the end, and other processes kept 7.6 of the 15 CPUs busy during "
            "the sweep; teams of more than 7 threads ran slower than this "
            "machine runs them idle.");
}

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Other processes kept every usable CPU busy, by the busy seam.
std::string busy_load() { return "19.8,21.0," + std::to_string(usable_cpus()); }

std::string busy_sentence() {
  const int cpus = usable_cpus();
  return "The machine was busy: load average 19.8 at the start and 21.0 at "
         "the end, and other processes kept " +
         std::to_string(cpus) + ".0 of the " + std::to_string(cpus) +
         (cpus == 1 ? " CPU" : " CPUs") +
         " busy during the sweep; every team ran slower than this machine "
         "runs them idle.";
}

// Wrapped paragraphs as one line each: every line break, with the indent
// after it, as one blank.
std::string unwrapped(const std::string& text) {
  std::string joined;
  for (const char c : text) {
    const bool blank = c == '\n' || c == ' ';
    if (!blank || joined.empty() || joined.back() != ' ') {
      joined += blank ? ' ' : c;
    }
  }
  return joined;
}

struct outputs {
  std::string terminal;
  std::string markdown;
  std::string html;
  nlohmann::json saved;
};

outputs sweep_with_load(const pi_test::scratch_folder& scratch,
                        const std::optional<std::string>& load) {
  // The largest team takes every usable CPU, so the sweep leaves none free.
  const auto run = run_compare(
      {"--bin-dir", pi_test::locations::fake_bin_dir, "--threads",
       "1," + std::to_string(usable_cpus()), "--runs", "3", "--warmup", "0",
       "--programs", "pi_serial_plain,pi_partial_sums", "--json",
       scratch.file("s.json"), "--markdown", scratch.file("s.md"), "--html",
       scratch.file("s.html")},
      {{"PI_COMPARE_TEST_LOAD", load}, {"COLUMNS", "80"}});
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  return {run.out, read_file(scratch.file("s.md")),
          read_file(scratch.file("s.html")),
          nlohmann::json::parse(read_file(scratch.file("s.json")))};
}

// Where a text says the busy sentence: every place, of the sentence's
// words as one line.
std::vector<std::size_t> places_of(const std::string& text,
                                   const std::string& sentence) {
  std::vector<std::size_t> places;
  for (std::size_t at = text.find(sentence); at != std::string::npos;
       at = text.find(sentence, at + 1)) {
    places.push_back(at);
  }
  return places;
}

// A busy machine is said once, before anything else, on the terminal, in
// the Markdown and on the page (under its title),
// and saved in the same words; a saved sweep shows it again.
TEST(CompareBusyMachine, SaidOnceFirstEverywhereAndSaved) {
  const pi_test::scratch_folder scratch;
  const outputs shown = sweep_with_load(scratch, busy_load());
  const std::string sentence = busy_sentence();
  EXPECT_EQ(places_of(unwrapped(shown.terminal), sentence),
            std::vector<std::size_t>{0})
      << shown.terminal;
  EXPECT_EQ(places_of(shown.markdown, sentence),
            std::vector<std::size_t>{shown.markdown.find('\n') + 4})
      << shown.markdown;
  EXPECT_EQ(shown.markdown.find("\n\n> " + sentence + "\n\n"),
            shown.markdown.find('\n'))
      << shown.markdown;
  // Once in the page's text; the embedded JSON's warnings hold it too.
  const std::string page_text =
      shown.html.substr(0, shown.html.find("id=\"sweep-data\""));
  ASSERT_EQ(places_of(page_text, sentence).size(), 1U) << page_text;
  // Right under the title, before the heading and the verdict.
  const std::size_t said = shown.html.find("<p class=\"busy\">" + sentence);
  ASSERT_NE(said, std::string::npos);
  EXPECT_EQ(said, shown.html.find("</h1>\n") + std::string("</h1>\n").size());
  EXPECT_DOUBLE_EQ(shown.saved["machine"]["others_cpus"].get<double>(),
                   usable_cpus());
  EXPECT_NE(std::find(shown.saved["warnings"].begin(),
                      shown.saved["warnings"].end(), sentence),
            shown.saved["warnings"].end());

  const auto report =
      run_compare({"report", scratch.file("s.json")}, {{"COLUMNS", "80"}});
  EXPECT_EQ(unwrapped(report.out).rfind(sentence, 0), 0U) << report.out;
}

// An idle machine is never called busy, though what other processes took
// stands in the heading and on the page; a sweep reading the kernel's own
// accounts records it too.
TEST(CompareBusyMachine, IdleSaysNothingAndTheKernelIsRead) {
  const std::vector<std::optional<std::string>> loads = {"0.2,0.3,0.1",
                                                         std::nullopt};
  for (const std::optional<std::string>& load : loads) {
    const pi_test::scratch_folder scratch;
    const outputs shown = sweep_with_load(scratch, load);
    const double others = shown.saved["machine"]["others_cpus"].get<double>();
    EXPECT_GE(others, 0.0);
    EXPECT_LE(others, shown.saved["machine"]["cores"].get<int>());
    if (!load) continue;
    // The heading, the Markdown and the page's list say the readings alike.
    const int cpus = usable_cpus();
    const std::string readings =
        "load average 0.2 at the start and 0.3 at the end, and other "
        "processes kept 0.1 of the " +
        std::to_string(cpus) + (cpus == 1 ? " CPU" : " CPUs") +
        " busy during the sweep";
    EXPECT_NE(unwrapped(shown.terminal).find(readings), std::string::npos)
        << shown.terminal;
    EXPECT_NE(shown.markdown.find(readings), std::string::npos)
        << shown.markdown;
    EXPECT_NE(shown.html.find("<li>Other work on the machine: " + readings),
              std::string::npos);
    for (const std::string* text :
         {&shown.terminal, &shown.markdown, &shown.html}) {
      EXPECT_EQ(text->find("machine was busy"), std::string::npos) << *text;
    }
    EXPECT_EQ(shown.saved["warnings"].dump().find("machine was busy"),
              std::string::npos);
  }
}

}  // namespace
