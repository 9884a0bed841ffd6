// Choosing which builds get their critical entries counted, and reading the
// counts.
#include "running/critical_counting.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/needed_libraries.hpp"
#include "base/printable_text.hpp"
#include "base/typed_text.hpp"
#include "model/programs.hpp"

namespace pi_compare {
namespace {

enum class runtime { unknown, gnu, llvm };

bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// By the library the loader will load: the names of the runtimes' own
// shared objects, whatever compiler built the program. LLVM's runtime also
// comes as Intel's library, and has the tool interface under both names.
runtime runtime_of(const std::string& program) {
  const auto needed = needed_libraries(program);
  if (!needed) return runtime::unknown;
  for (const std::string& library : *needed) {
    if (starts_with(library, "libgomp.so")) return runtime::gnu;
    if (starts_with(library, "libomp.so") ||
        starts_with(library, "libiomp5.so")) {
      return runtime::llvm;
    }
  }
  return runtime::unknown;
}

}  // namespace

std::string counter_beside(const std::string& bin_dir) {
  return bin_dir + "/" PI_COUNTER_FROM_BIN;
}

counting_choice choose_counting(const std::string& bin_dir,
                                const std::vector<std::string>& programs) {
  const auto openmp = std::find_if(
      programs.begin(), programs.end(),
      [](const std::string& program) { return program != "pi_serial_plain"; });
  if (openmp == programs.end()) return {};
  // The programs of one folder are one build: the first tells the runtime.
  const std::string program = bin_dir + "/" + *openmp;
  const runtime kind = runtime_of(program);
  if (kind == runtime::gnu) {
    return {"", fmt::format(
                    "GCC's OpenMP runtime, which {} links, has no tool "
                    "interface: critical entries are not counted, and ns/entry "
                    "divides by the {} terms",
                    printable(program), pi::n)};
  }
  const std::string counter = counter_beside(bin_dir);
  std::error_code error;
  if (std::filesystem::is_regular_file(counter, error)) return {counter, ""};
  if (kind == runtime::llvm) {
    return {"", fmt::format("no critical-entry counter at {} (a Clang build "
                            "makes one): critical entries are not counted",
                            printable(counter))};
  }
  return {};
}

std::optional<std::int64_t> read_count(const std::string& text) {
  const std::string prefix = "critical entries: ";
  if (!starts_with(text, prefix.c_str()) || text.back() != '\n') {
    return std::nullopt;
  }
  const std::string_view digits = std::string_view(text).substr(
      prefix.size(), text.size() - prefix.size() - 1);
  if (digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return whole_number<std::int64_t>(digits);
}

}  // namespace pi_compare
