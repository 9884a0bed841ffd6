// Escaping text for the page.
#include "writing/html_text.hpp"

#include "base/printable_text.hpp"

namespace pi_compare {

// Replaces the five characters that HTML gives a meaning with entities, in one pass over the
// printable text, so that the ampersands it adds are not escaped again.
std::string escaped_html(const std::string& raw) {
  std::string out;
  for (const char c : printable_lines(raw)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace pi_compare
