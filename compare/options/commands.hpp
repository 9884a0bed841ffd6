// `report` and `slurm`, the subcommands of pi_compare's one parser: each
// adds its options to its own CLI11 subcommand and, once parsed, checks the
// rules between them. Only the command line's parser includes this.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "options/options.hpp"

namespace pi_compare {

CLI::App* add_report_command(CLI::App& root, report_options& options);

// The rules between report's options: the problem, or "".
std::string report_problem(const CLI::App& report,
                           const report_options& options);

CLI::App* add_slurm_command(CLI::App& root, slurm_options& options);

// The rules between slurm's options, the sweep's among them: the problem,
// or "". Then options.task_args holds what every task is given.
std::string settle_slurm(const CLI::App& slurm, slurm_options& options);

}  // namespace pi_compare
