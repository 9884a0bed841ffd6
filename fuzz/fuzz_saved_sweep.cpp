// Arbitrary bytes as a saved sweep: the loader answers each with a sweep or
// with one line naming the file, and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reading/saved_sweep.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const pi_compare::load_outcome loaded =
      pi_compare::parse_saved_sweep(text, "fuzzed.json");
  const bool one_line = loaded.problem.find('\n') == std::string::npos;
  const bool named = loaded.problem.rfind("fuzzed.json: ", 0) == 0;
  if (loaded.sweep.has_value() != loaded.problem.empty() || !one_line ||
      (!loaded.sweep && !named)) {
    std::abort();
  }
  return 0;
}
