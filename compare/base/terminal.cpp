// Asking the terminal its width, and cutting a line to it.
#include "base/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace pi_compare {

std::size_t terminal_columns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  // A terminal that does not know its width reports 0 columns, the same value as a failed ioctl.
  return size.ws_col;
}

std::size_t stdout_columns(std::size_t widest) {
  const std::size_t columns = terminal_columns(STDOUT_FILENO);
  return columns == 0 ? widest : std::min(columns, widest);
}

std::string cut_to_columns(std::string_view printable_text,
                           std::size_t columns) {
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < printable_text.size()) {
    const auto lead = static_cast<unsigned char>(printable_text[at]);
    std::size_t length = 1;
    // The first byte of a UTF-8 character tells its length: 0xC3 starts two bytes, 0xE2 three,
    // 0xF0 four.
    if (lead >= 0xF0U) {
      length = 4;
    } else if (lead >= 0xE0U) {
      length = 3;
    } else if (lead >= 0xC0U) {
      length = 2;
    }
    const std::size_t width = lead < 0x80U ? 1 : 2;
    // With 2 columns, "a" takes one and a following "é" would need two more, 3 in all, so only "a"
    // is kept.
    if (used + width > columns) break;
    used += width;
    at += length;
  }
  // A sequence broken off at the end can push at past the size; substr then stops at the end of
  // the text.
  return std::string(printable_text.substr(0, at));
}

}  // namespace pi_compare
