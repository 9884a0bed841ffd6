// pi_compare: runs the four programs side by side over a range of team sizes,
// checks every report against what the programs must show, and prints what
// each way of summing costs.
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "child_process.hpp"
#include "exports.hpp"
#include "invariants.hpp"
#include "machine_info.hpp"
#include "options.hpp"
#include "plot.hpp"
#include "summary.hpp"
#include "sweep.hpp"
#include "table.hpp"

namespace fs = std::filesystem;
using namespace pi_compare;

namespace {

constexpr int exit_ok = 0;
constexpr int exit_violation = 1;
constexpr int exit_usage = 2;

int usage_error(const std::string& message) {
  std::cerr << "pi_compare: " << message << '\n';
  return exit_usage;
}

std::vector<int> default_teams(int cores) {
  std::vector<int> teams;
  for (int team = 1; team < cores; team *= 2) teams.push_back(team);
  teams.push_back(cores);
  return teams;
}

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// An export path must be writable before anything runs, not after a sweep.
bool writable(const std::string& path) {
  if (path == "-") return true;
  std::error_code error;
  if (fs::exists(path, error)) return access(path.c_str(), W_OK) == 0;
  const fs::path dir = fs::path(path).parent_path();
  const std::string dir_text = dir.empty() ? "." : dir.string();
  return fs::is_directory(dir_text, error) &&
         access(dir_text.c_str(), W_OK | X_OK) == 0;
}

bool write_text(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::cout << text;
    return static_cast<bool>(std::cout.flush());
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return !file.fail();
}

bool threads_bound(const std::map<std::string, std::optional<std::string>>& env,
                   const machine_info& machine) {
  std::string bind;
  const auto inherited = machine.openmp_environment.find("OMP_PROC_BIND");
  if (inherited != machine.openmp_environment.end()) bind = inherited->second;
  const auto given = env.find("OMP_PROC_BIND");
  if (given != env.end() && given->second) bind = *given->second;
  return !bind.empty() && bind != "false" && bind != "FALSE";
}

bool teams_may_shrink(
    const std::map<std::string, std::optional<std::string>>& env,
    const machine_info& machine) {
  std::string dynamic;
  const auto inherited = machine.openmp_environment.find("OMP_DYNAMIC");
  if (inherited != machine.openmp_environment.end())
    dynamic = inherited->second;
  const auto given = env.find("OMP_DYNAMIC");
  if (given != env.end() && given->second) dynamic = *given->second;
  return dynamic == "true" || dynamic == "TRUE" ||
         machine.openmp_environment.count("OMP_THREAD_LIMIT") > 0 ||
         env.count("OMP_THREAD_LIMIT") > 0;
}

std::string indented(const std::string& text, std::size_t max_lines) {
  std::string out;
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < text.size() && lines < max_lines) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += "    " + text.substr(start, end - start) + "\n";
    start = end + 1;
    ++lines;
  }
  if (start < text.size()) out += "    ...\n";
  return out;
}

void report_violation(const violation& found, const run_record& run) {
  std::cerr << fmt::format(
      "pi_compare: FAILED {}: {} with {} thread{}, run {}: {}\n",
      found.invariant, run.plan.program, run.plan.team,
      run.plan.team == 1 ? "" : "s", run.order, found.detail);
  if (!run.child.out.empty()) {
    std::cerr << "  stdout:\n" << indented(run.child.out, 40);
  }
  if (!run.child.err.empty()) {
    std::cerr << "  stderr:\n" << indented(run.child.err, 20);
  }
}

class progress_line {
 public:
  explicit progress_line(bool shown) : shown_(shown) {}

  void update(std::size_t done, std::size_t total, const planned_run& next,
              double elapsed_seconds) {
    if (!shown_) return;
    const double left = done == 0
                            ? 0.0
                            : elapsed_seconds / static_cast<double>(done) *
                                  static_cast<double>(total - done);
    std::cerr
        << fmt::format(
               "\r\033[K[{}/{}] {} with {} threads{}, about {:.0f} s left",
               done + 1, total, next.program, next.team,
               next.warmup ? " (warm-up)" : "", left)
        << std::flush;
  }

  void finish() {
    if (shown_) std::cerr << "\r\033[K" << std::flush;
  }

 private:
  bool shown_;
};

}  // namespace

int main(int argc, char** argv) {
  auto parsed = parse_options(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  compare_options options = std::get<compare_options>(parsed);

  const machine_info machine = read_machine_info();
  if (options.programs.empty()) options.programs = all_programs;
  if (options.threads.empty()) options.threads = default_teams(machine.cores);
  if (options.bin_dir.empty()) {
    std::error_code error;
    options.bin_dir =
        fs::read_symlink("/proc/self/exe", error).parent_path().string();
  }

  // Nothing runs until every input is known to be good.
  for (const std::string& program : options.programs) {
    const std::string path = options.bin_dir + "/" + program;
    if (access(path.c_str(), X_OK) != 0) {
      return usage_error(fmt::format(
          "{} not found in {} (build it, or name its folder with --bin-dir)",
          program, options.bin_dir));
    }
  }
  for (const std::string* path : {&options.json_path, &options.csv_path,
                                  &options.markdown_path, &options.plot_path}) {
    if (!path->empty() && !writable(*path)) {
      return usage_error("cannot write " + *path);
    }
  }
  std::string gnuplot;
  if (!options.plot_path.empty()) {
    if (plot_terminal(options.plot_path).empty()) {
      return usage_error("--plot " + options.plot_path +
                         ": the file must end in .svg or .png");
    }
    gnuplot = find_in_path("gnuplot");
    if (gnuplot.empty()) {
      return usage_error(
          "--plot needs gnuplot, which is not installed (Debian package "
          "gnuplot-nox)");
    }
  }

  run_settings settings;
  settings.bin_dir = options.bin_dir;
  settings.timeout_seconds = options.timeout_seconds;
  for (const auto& [name, value] : options.env) settings.env[name] = value;

  sweep_context context;
  context.machine = machine;
  context.seed = options.seed ? *options.seed : std::random_device{}();
  context.warmup = options.warmup;
  context.runs = options.runs;
  context.teams = options.threads;
  context.programs = options.programs;
  context.env = options.env;
  context.timeout_seconds = options.timeout_seconds;

  const int largest_team =
      *std::max_element(options.threads.begin(), options.threads.end());
  if (largest_team > machine.cores) {
    context.warnings.push_back(
        fmt::format("a team of {} outnumbers the {} cores: its times measure "
                    "oversubscription",
                    largest_team, machine.cores));
  }
  if (machine.load_average > 0.5 * machine.cores) {
    context.warnings.push_back(
        fmt::format("the load average is {:.1f} on {} cores: other work will "
                    "show in the times",
                    machine.load_average, machine.cores));
  }
  if (!threads_bound(settings.env, machine)) {
    context.warnings.push_back(
        "threads are unbound: a worker can land on the main thread's core and "
        "the "
        "parallel kernels then take whole scheduler ticks; --env "
        "OMP_PROC_BIND=true "
        "steadies them (compare min with median)");
  }
  if (!options.quiet) {
    for (const std::string& warning : context.warnings) {
      std::cerr << "pi_compare: warning: " << warning << '\n';
    }
  }

  const std::vector<planned_run> plan =
      plan_runs(options.programs, options.threads, options.warmup, options.runs,
                context.seed);
  std::vector<run_record> runs;
  runs.reserve(plan.size());
  progress_line progress(!options.quiet && isatty(STDERR_FILENO) == 1);
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         started)
        .count();
  };
  for (std::size_t k = 0; k < plan.size(); ++k) {
    progress.update(k, plan.size(), plan[k], elapsed());
    runs.push_back(execute(plan[k], settings, static_cast<int>(k)));
  }
  progress.finish();
  context.sweep_seconds = elapsed();

  const std::vector<violation> violations =
      check_invariants(runs, !teams_may_shrink(settings.env, machine));
  const std::vector<cell_summary> cells =
      summarize_cells(runs, options.programs, options.threads);
  const text_table table = summary_table(cells);
  const std::string title =
      fmt::format("{} ({} cores), seed {}, {} warm-up + {} runs per cell",
                  machine.cpu_model, machine.cores, context.seed,
                  options.warmup, options.runs);

  const bool stdout_taken = options.json_path == "-" ||
                            options.csv_path == "-" ||
                            options.markdown_path == "-";
  if (!options.quiet && !stdout_taken) {
    std::cout << title << "\n\n" << render_aligned(table) << std::flush;
  }
  for (const violation& found : violations)
    report_violation(found, runs[found.run]);

  bool written = true;
  if (!options.json_path.empty()) {
    written &=
        write_text(options.json_path,
                   sweep_json(context, runs, cells, violations).dump(2) + "\n");
  }
  if (!options.csv_path.empty())
    written &= write_text(options.csv_path, runs_csv(runs));
  if (!options.markdown_path.empty()) {
    written &= write_text(options.markdown_path,
                          "**" + title + "**\n\n" + render_markdown(table));
  }
  if (!options.plot_path.empty()) {
    const std::string script_path = options.plot_path + ".gp";
    written &= write_text(
        script_path,
        gnuplot_script(cells, options.programs, options.plot_path, title));
    const child_result drawn = run_child(gnuplot, {{script_path}, {}, 60.0});
    if (!drawn.exited_zero()) {
      std::cerr << "pi_compare: gnuplot failed on " << script_path << ":\n"
                << drawn.err;
      written = false;
    }
  }
  if (!written) {
    std::cerr << "pi_compare: an export could not be written\n";
    return exit_violation;
  }
  if (!violations.empty()) {
    std::cerr << fmt::format("pi_compare: {} violation{} in {} runs\n",
                             violations.size(),
                             violations.size() == 1 ? "" : "s", runs.size());
    return exit_violation;
  }
  return exit_ok;
}
