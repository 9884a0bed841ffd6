// Reading what other work did on the machine around a sweep.
#include "running/cpu_load.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace pi_compare {
namespace {

std::string file_text(const char* path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

// The figures a test build was given for a busy or an idle machine.
struct injected_load {
  double start = 0.0;
  double end = 0.0;
  double others = 0.0;
};

std::optional<injected_load> injected() {
#ifdef PI_TEST_SEAMS
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* text = std::getenv("PI_COMPARE_TEST_LOAD");
  if (text == nullptr) return std::nullopt;
  injected_load load;
  std::string listed = text;
  std::replace(listed.begin(), listed.end(), ',', ' ');
  std::istringstream figures(listed);
  if (figures >> load.start >> load.end >> load.others) return load;
#endif
  return std::nullopt;
}

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) +
         static_cast<double>(time.tv_usec) * 1e-6;
}

// The CPU time of this process and of every child it has waited for.
double own_cpu_seconds() {
  double total = 0.0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    if (getrusage(who, &usage) == 0) {
      total += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
  }
  return total;
}

// The busy ticks of one /proc/stat CPU line's figures after its name.
std::optional<std::uint64_t> busy_of_line(std::string_view figures) {
  // user nice system idle iowait irq softirq steal; guest time is already
  // within user and nice.
  std::array<std::uint64_t, 8> ticks{};
  std::size_t count = 0;
  const char* at = figures.data();
  const char* const end = figures.data() + figures.size();
  while (count < ticks.size()) {
    while (at < end && *at == ' ') ++at;
    if (at == end) break;
    const auto [next, error] = std::from_chars(at, end, ticks[count]);
    if (error != std::errc()) return std::nullopt;
    at = next;
    ++count;
  }
  // Kernels before 2.6.11 give no steal, before 2.6 no irq or softirq.
  if (count < 4) return std::nullopt;
  return ticks[0] + ticks[1] + ticks[2] + ticks[5] + ticks[6] + ticks[7];
}

}  // namespace

std::optional<double> load_average_in(std::string_view loadavg_text) {
  std::istringstream text{std::string(loadavg_text)};
  double load = 0.0;
  if (!(text >> load) || load < 0.0) return std::nullopt;
  return load;
}

std::optional<std::uint64_t> busy_ticks_in(std::string_view stat_text,
                                           const std::vector<int>& cpus) {
  std::vector<std::string> wanted;
  if (cpus.empty()) wanted.emplace_back("cpu");
  for (const int cpu : cpus) wanted.push_back("cpu" + std::to_string(cpu));
  std::uint64_t total = 0;
  std::size_t found = 0;
  std::istringstream lines{std::string(stat_text)};
  for (std::string line; std::getline(lines, line);) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos ||
        std::find(wanted.begin(), wanted.end(), line.substr(0, blank)) ==
            wanted.end()) {
      continue;
    }
    const std::optional<std::uint64_t> busy =
        busy_of_line(std::string_view(line).substr(blank));
    if (!busy) return std::nullopt;
    total += *busy;
    ++found;
  }
  if (found != wanted.size()) return std::nullopt;
  return total;
}

double others_cpus(std::uint64_t busy_ticks, double ticks_per_second,
                   double own_cpu_seconds, double wall_seconds,
                   std::size_t cpus) {
  if (!(ticks_per_second > 0.0) || !(wall_seconds > 0.0)) return 0.0;
  const double others =
      static_cast<double>(busy_ticks) / ticks_per_second - own_cpu_seconds;
  // The kernel counts in whole ticks, so over a short sweep the count can
  // pass what the CPUs could hold; others take at most every CPU counted.
  return std::clamp(others / wall_seconds, 0.0, static_cast<double>(cpus));
}

std::optional<double> read_load_average(sweep_moment moment) {
  if (const std::optional<injected_load> load = injected()) {
    return moment == sweep_moment::start ? load->start : load->end;
  }
  return load_average_in(file_text("/proc/loadavg"));
}

cpu_load_watch::cpu_load_watch(std::vector<int> usable_cpus)
    : cpus_(std::move(usable_cpus)), start_(read_now()) {}

cpu_load_watch::reading cpu_load_watch::read_now() const {
  return {busy_ticks_in(file_text("/proc/stat"), cpus_), own_cpu_seconds(),
          std::chrono::steady_clock::now()};
}

void cpu_load_watch::finish(machine_info& machine) const {
  machine.load_average_end = read_load_average(sweep_moment::end);
  if (const std::optional<injected_load> load = injected()) {
    machine.others_cpus = load->others;
    return;
  }
  const reading end = read_now();
  // A counter that went back (a CPU taken offline meanwhile) says nothing.
  if (!start_.busy_ticks || !end.busy_ticks ||
      *end.busy_ticks < *start_.busy_ticks) {
    return;
  }
  machine.others_cpus = others_cpus(
      *end.busy_ticks - *start_.busy_ticks,
      static_cast<double>(sysconf(_SC_CLK_TCK)),
      end.own_cpu_seconds - start_.own_cpu_seconds,
      std::chrono::duration<double>(end.at - start_.at).count(), cpus_.size());
}

}  // namespace pi_compare
