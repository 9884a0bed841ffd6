// An OpenMP tool that counts entries into critical constructs and writes the
// count to the file named by PI_CRITICAL_COUNT_FILE when the runtime shuts
// down.  Loaded through OMP_TOOL_LIBRARIES by a runtime with the tool
// interface (LLVM's).
#include <omp-tools.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Relaxed increments: the count is read only at finalize, after the runtime
// has joined every thread, so no ordering beyond atomicity is needed.
std::atomic<std::uint64_t> critical_entries{0};

// The environment's own string, not a copy: a copy with a destructor could be
// gone by the time the runtime finalizes during exit.
const char* count_file = nullptr;

void on_mutex_acquired(ompt_mutex_t kind, ompt_wait_id_t /*wait_id*/,
                       const void* /*codeptr_ra*/) {
  if (kind == ompt_mutex_critical) {
    critical_entries.fetch_add(1, std::memory_order_relaxed);
  }
}

// A callback the runtime dispatches only sometimes would give a count that
// looks exact and is not, so anything short of "always" turns the tool off
// and no count is written.
int initialize(ompt_function_lookup_t lookup, int /*initial_device_num*/,
               ompt_data_t* /*tool_data*/) {
  auto set_callback =
      reinterpret_cast<ompt_set_callback_t>(lookup("ompt_set_callback"));
  if (set_callback == nullptr ||
      set_callback(ompt_callback_mutex_acquired,
                   reinterpret_cast<ompt_callback_t>(&on_mutex_acquired)) !=
          ompt_set_always) {
    std::fputs(
        "critical counter: the runtime does not report every lock "
        "acquisition; nothing is counted\n",
        stderr);
    return 0;
  }
  return 1;
}

void finalize(ompt_data_t* /*tool_data*/) {
  std::FILE* out = std::fopen(count_file, "w");
  if (out != nullptr) {
    const bool printed = std::fprintf(out, "critical entries: %" PRIu64 "\n",
                                      critical_entries.load()) > 0;
    if (std::fclose(out) == 0 && printed) return;
  }
  const int error = errno;
  // The runtime finalizes in one thread, after the team has gone.
  std::fprintf(stderr, "critical counter: cannot write %s: %s\n", count_file,
               std::strerror(error));  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace

// Without a file to write to, the tool declines, so the runtime runs exactly
// as it would without it.
extern "C" ompt_start_tool_result_t* ompt_start_tool(
    unsigned int /*omp_version*/, const char* /*runtime_version*/) {
  // Called once, before the runtime starts any thread.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  count_file = std::getenv("PI_CRITICAL_COUNT_FILE");
  if (count_file == nullptr || *count_file == '\0') return nullptr;
  static ompt_start_tool_result_t result{&initialize, &finalize, {0}};
  return &result;
}
