// Arbitrary bytes as a saved sweep: the loader answers each with a sweep or
// with one line naming the file, from its own checks (a stray exception that
// only its last resort caught is a finding), never crashes, and holds the
// memory bound it states: at most bytes_per_text_byte per byte of parsed
// values beyond the floor, and about as much again for the records made of
// them. A sweep it loads is merged and summarised as `pi_compare report`
// does, and what that gives must hold together.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "allocation_peak.hpp"
#include "analysing/sweep_analysis.hpp"
#include "reading/bounded_json.hpp"
#include "reading/saved_sweep.hpp"

namespace {

void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", property);
  std::abort();
}

void check_merged(const pi_compare::saved_sweep& sweep) {
  const pi_compare::sweep_results merged =
      pi_compare::merge_and_summarize({sweep}, {"fuzzed.json"}, false, 0.05);
  require(merged.outcome.runs.size() == sweep.outcome.runs.size(),
          "every run merged");
  for (const pi_compare::violation& found : merged.violations) {
    require(found.run < merged.outcome.runs.size(),
            "a violation names a run of the sweep");
  }
  std::size_t counted = 0;
  for (const pi_compare::run_record& run : merged.outcome.runs) {
    counted += run.plan.warmup ? 0 : 1;
  }
  std::size_t summarised = 0;
  for (const pi_compare::cell_summary& cell : merged.cells) {
    summarised += cell.kernel.count + cell.left_out;
    if (cell.kernel.count == 0) continue;
    require(cell.kernel.min <= cell.kernel.median &&
                cell.kernel.median <= cell.kernel.max,
            "a median between min and max");
    require(!cell.speedup || *cell.speedup >= 0.0, "a speedup not negative");
    if (cell.median_ci95) {
      require(cell.median_ci95->low <= cell.kernel.median &&
                  cell.kernel.median <= cell.median_ci95->high,
              "a median inside its interval");
    }
  }
  require(summarised <= counted, "no counted run summarised twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pi_compare::load_outcome loaded;
  const std::size_t peak = fuzz_memory::peak_of(
      [&] { loaded = pi_compare::parse_saved_sweep(text, "fuzzed.json"); });
  const bool one_line = loaded.problem.find('\n') == std::string::npos;
  const bool named = loaded.problem.rfind("fuzzed.json: ", 0) == 0;
  require(loaded.sweep.has_value() == loaded.problem.empty(),
          "a sweep or a problem");
  require(one_line, "the problem on one line");
  if (!loaded.sweep) {
    require(named, "the problem names the file");
    // The last resort's words come right after the name; a check's come
    // after the field it names, so the file's own text cannot pose as them.
    require(loaded.problem.rfind("fuzzed.json: cannot be loaded: ", 0) != 0,
            "refused by a check of the loader, not a stray exception");
    return 0;
  }
  if (peak > pi_compare::saved_file::budget_for(size) + 2 * size) std::abort();
  check_merged(*loaded.sweep);
  return 0;
}
