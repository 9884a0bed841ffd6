// The plot's colours, markers and shifts.
#include "writing/plot_style.hpp"

namespace pi_compare {

program_style style_of(const std::string& program) {
  if (program == "pi_serial_plain") return {"#7f7f7f", 6, 0.94};
  if (program == "pi_serial") return {"#000000", 7, 1.06};
  if (program == "pi_partial_sums") return {"#1f5fbf", 9, 1.0};
  if (program == "pi_locked_terms") return {"#c0392b", 5, 1.0};
  return {"#2e8b57", 13, 1.0};
}

}  // namespace pi_compare
