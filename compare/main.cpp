// pi_compare: runs the four programs side by side over a range of team sizes,
// checks every report against what the programs must show, and prints what
// each way of summing costs.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

using environment = std::map<std::string, std::optional<std::string>>;

std::vector<int> default_teams(int cores) {
  std::vector<int> teams;
  for (int team = 1; team < cores; team *= 2) teams.push_back(team);
  teams.push_back(cores);
  return teams;
}

std::string find_in_path(const std::string& name) {
  // Read once, before any thread exists.
  const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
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

// The value the programs will see: --env over the inherited environment.
std::string effective(const std::string& name, const environment& env,
                      const machine_info& machine) {
  const auto given = env.find(name);
  if (given != env.end()) return given->second.value_or("");
  const auto inherited = machine.openmp_environment.find(name);
  return inherited != machine.openmp_environment.end() ? inherited->second : "";
}

bool is_true(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return !value.empty() && value != "false";
}

// Returns the usage error to end with, or "" when everything can run.
std::string check_inputs(const compare_options& options, std::string& gnuplot) {
  for (const std::string& program : options.programs) {
    const std::string path = options.bin_dir + "/" + program;
    if (access(path.c_str(), X_OK) != 0) {
      return fmt::format(
          "{} not found in {} (build it, or name its folder with --bin-dir)",
          program, options.bin_dir);
    }
  }
  for (const std::string* path : {&options.json_path, &options.csv_path,
                                  &options.markdown_path, &options.plot_path}) {
    if (!path->empty() && !writable(*path)) return "cannot write " + *path;
  }
  if (options.plot_path.empty()) return {};
  if (plot_terminal(options.plot_path).empty()) {
    return "--plot " + options.plot_path +
           ": the file must end in .svg or .png";
  }
  gnuplot = find_in_path("gnuplot");
  if (gnuplot.empty()) {
    return "--plot needs gnuplot, which is not installed (Debian package "
           "gnuplot-nox)";
  }
  return {};
}

std::vector<std::string> sweep_warnings(const compare_options& options,
                                        const environment& env,
                                        const machine_info& machine) {
  std::vector<std::string> warnings;
  const int largest =
      *std::max_element(options.threads.begin(), options.threads.end());
  if (largest > machine.cores) {
    warnings.push_back(
        fmt::format("a team of {} outnumbers the {} cores: its times measure "
                    "oversubscription",
                    largest, machine.cores));
  }
  if (machine.load_average > 0.5 * machine.cores) {
    warnings.push_back(fmt::format(
        "the load average is {:.1f} on {} cores: other work will show in the "
        "times",
        machine.load_average, machine.cores));
  }
  if (!is_true(effective("OMP_PROC_BIND", env, machine))) {
    warnings.emplace_back(
        "threads are unbound: a worker can land on the main thread's core and "
        "the parallel kernels then take whole scheduler ticks; --env "
        "OMP_PROC_BIND=true steadies them (compare min with median)");
  }
  return warnings;
}

std::string indented(const std::string& text, std::size_t max_lines) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t lines = 0; start < text.size() && lines < max_lines;
       ++lines) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += "    " + text.substr(start, end - start) + "\n";
    start = end + 1;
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

// Runs the plan in order, with a progress line on a terminal only.
std::vector<run_record> run_sweep(const std::vector<planned_run>& plan,
                                  const run_settings& settings,
                                  bool show_progress, double& seconds) {
  std::vector<run_record> runs;
  runs.reserve(plan.size());
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         started)
        .count();
  };
  for (std::size_t k = 0; k < plan.size(); ++k) {
    if (show_progress) {
      const double left = k == 0 ? 0.0
                                 : elapsed() / static_cast<double>(k) *
                                       static_cast<double>(plan.size() - k);
      std::cerr << fmt::format(
                       "\r\033[K[{}/{}] {} with {} threads{}, about {:.0f} s "
                       "left",
                       k + 1, plan.size(), plan[k].program, plan[k].team,
                       plan[k].warmup ? " (warm-up)" : "", left)
                << std::flush;
    }
    runs.push_back(execute(plan[k], settings, static_cast<int>(k)));
  }
  if (show_progress) std::cerr << "\r\033[K" << std::flush;
  seconds = elapsed();
  return runs;
}

bool write_exports(const compare_options& options, const std::string& gnuplot,
                   const sweep_context& context,
                   const std::vector<run_record>& runs,
                   const std::vector<cell_summary>& cells,
                   const std::vector<violation>& violations,
                   const std::string& title) {
  bool written = true;
  if (!options.json_path.empty()) {
    const nlohmann::json document =
        sweep_json(context, runs, cells, violations);
    written &= write_text(options.json_path, document.dump(2) + "\n");
  }
  if (!options.csv_path.empty()) {
    written &= write_text(options.csv_path, runs_csv(runs));
  }
  if (!options.markdown_path.empty()) {
    written &= write_text(
        options.markdown_path,
        "**" + title + "**\n\n" + render_markdown(summary_table(cells)));
  }
  if (!options.plot_path.empty()) {
    // The script stays beside the plot, for anyone who wants to restyle it.
    const std::string script = options.plot_path + ".gp";
    written &= write_text(script, gnuplot_script(cells, options.programs,
                                                 options.plot_path, title));
    const child_result drawn = run_child(gnuplot, {{script}, {}, 60.0});
    if (!drawn.exited_zero()) {
      std::cerr << "pi_compare: gnuplot failed on " << script << ":\n"
                << drawn.err;
      written = false;
    }
  }
  return written;
}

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
  std::string gnuplot;
  if (const std::string problem = check_inputs(options, gnuplot);
      !problem.empty()) {
    std::cerr << "pi_compare: " << problem << '\n';
    return exit_usage;
  }

  run_settings settings{options.bin_dir, {}, options.timeout_seconds};
  for (const auto& [name, value] : options.env) settings.env[name] = value;

  sweep_context context;
  context.machine = machine;
  context.seed = options.seed.value_or(std::random_device{}());
  context.warmup = options.warmup;
  context.runs = options.runs;
  context.teams = options.threads;
  context.programs = options.programs;
  context.env = options.env;
  context.timeout_seconds = options.timeout_seconds;
  context.warnings = sweep_warnings(options, settings.env, machine);
  if (!options.quiet) {
    for (const std::string& warning : context.warnings) {
      std::cerr << "pi_compare: warning: " << warning << '\n';
    }
  }

  const std::vector<run_record> runs =
      run_sweep(plan_runs(options.programs, options.threads, options.warmup,
                          options.runs, context.seed),
                settings, !options.quiet && isatty(STDERR_FILENO) == 1,
                context.sweep_seconds);

  // OMP_DYNAMIC and OMP_THREAD_LIMIT let the runtime form smaller teams.
  const bool exact_team =
      !is_true(effective("OMP_DYNAMIC", settings.env, machine)) &&
      effective("OMP_THREAD_LIMIT", settings.env, machine).empty();
  const std::vector<violation> violations = check_invariants(runs, exact_team);
  const std::vector<cell_summary> cells =
      summarize_cells(runs, options.programs, options.threads);
  const std::string title =
      fmt::format("{} ({} cores), seed {}, {} warm-up + {} runs per cell",
                  machine.cpu_model, machine.cores, context.seed,
                  options.warmup, options.runs);

  const bool stdout_taken = options.json_path == "-" ||
                            options.csv_path == "-" ||
                            options.markdown_path == "-";
  if (!options.quiet && !stdout_taken) {
    std::cout << title << "\n\n"
              << render_aligned(summary_table(cells)) << std::flush;
  }
  for (const violation& found : violations) {
    report_violation(found, runs[found.run]);
  }
  if (!write_exports(options, gnuplot, context, runs, cells, violations,
                     title)) {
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
