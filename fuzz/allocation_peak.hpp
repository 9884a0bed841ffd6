// The most memory live at once while a step runs, beyond what was live
// before it, from AddressSanitizer's allocation hooks: for targets that
// check the memory bound a reader states.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstddef>

namespace fuzz_memory {

inline std::size_t live = 0;
inline std::size_t peak = 0;

inline void on_malloc(const volatile void* /*pointer*/, std::size_t size) {
  live += size;
  if (live > peak) peak = live;
}

inline void on_free(const volatile void* pointer) {
  const std::size_t size =
      __sanitizer_get_allocated_size(const_cast<const void*>(
          pointer));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  live -= size < live ? size : live;
}

// Installs the hooks once; the peak of what step() allocates beyond what
// was live when it began.
template <typename Step>
std::size_t peak_of(Step step) {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  static_cast<void>(installed);
  const std::size_t before = live;
  peak = live;
  step();
  return peak - before;
}

}  // namespace fuzz_memory
