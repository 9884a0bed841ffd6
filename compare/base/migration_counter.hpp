// Counting the CPU migrations of a process and the threads it starts, with
// the kernel's software performance counter.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace pi_compare {

// A counter for the migrations of the process pid and of every thread and
// process it starts after this call (inherited), counting from its next
// exec. The descriptor closes on exec; -errno when the kernel refuses
// (perf_event_paranoid, a container's seccomp filter, no perf support).
//
// Migrations are counted in the scheduler, that is in the kernel: a counter
// that excludes the kernel, as unprivileged users must ask for under
// perf_event_paranoid 2, opens but always reads 0, so that one is not
// offered.
int open_migration_counter(pid_t pid);

// The count so far; nullopt when it cannot be read.
std::optional<std::uint64_t> read_migration_counter(int fd);

// Why migrations cannot be counted here, or "" when they can: a counter on
// this process is opened and closed again.
std::string migration_counting_problem();

}  // namespace pi_compare
