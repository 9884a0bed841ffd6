// Text from outside as the page shows it.
#pragma once

#include <string>

namespace pi_compare {

// Text made printable, then safe inside an element or a quoted attribute.
std::string escaped_html(const std::string& raw);

}  // namespace pi_compare
