// Arbitrary bytes as a saved sweep: the loader answers each with a sweep or
// with one line naming the file, never crashes, and holds the memory bound
// it states: at most bytes_per_text_byte per byte of parsed values beyond
// the floor, and about as much again for the records made of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "allocation_peak.hpp"
#include "reading/bounded_json.hpp"
#include "reading/saved_sweep.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pi_compare::load_outcome loaded;
  const std::size_t peak = fuzz_memory::peak_of(
      [&] { loaded = pi_compare::parse_saved_sweep(text, "fuzzed.json"); });
  const bool one_line = loaded.problem.find('\n') == std::string::npos;
  const bool named = loaded.problem.rfind("fuzzed.json: ", 0) == 0;
  if (loaded.sweep.has_value() != loaded.problem.empty() || !one_line ||
      (!loaded.sweep && !named)) {
    std::abort();
  }
  if (peak > pi_compare::saved_file::budget_for(size) + 2 * size) std::abort();
  return 0;
}
