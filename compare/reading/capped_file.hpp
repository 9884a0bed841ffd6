// Reading a whole file into memory, refused beyond a size no saved sweep
// reaches and with the system's reason when it cannot be read.
#pragma once

#include <string>

namespace pi_compare {

// Returns the problem, or "" with the whole file in text.
std::string read_capped(const std::string& path, std::string& text);

}  // namespace pi_compare
