// The system's own words for an errno value, and the exception that carries
// them.
#pragma once

#include <string>
#include <system_error>

namespace pi_compare {

// "No such file or directory" for ENOENT, as strerror words it.
inline std::string system_reason(int error_number) {
  return std::generic_category().message(error_number);
}

// A std::system_error whose what() is "what: " and the reason.
[[noreturn]] inline void throw_system_error(int error_number,
                                            const std::string& what) {
  throw std::system_error(error_number, std::generic_category(), what);
}

}  // namespace pi_compare
