// Text made fit to show: valid UTF-8 without control characters, in lines
// no wider than the terminal.
#include "base/printable_text.hpp"

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <sstream>

namespace pi_compare {
namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence at text[at], or 0 when the bytes
// there are not one (overlong forms, surrogates and code points beyond
// U+10FFFF included).
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[at + k]);
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead < 0x80) return 1;
  if (in_range(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (in_range(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (!in_range(byte(1), second_low, second_high)) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (!in_range(byte(k), 0x80, 0xBF)) return 0;
  }
  return length;
}

// The code point of the bidirectional control at text[at] (an embedding,
// override or isolate, U+202A-U+202E and U+2066-U+2069, which reorder the
// text shown after them), or 0.
unsigned bidi_control(std::string_view text, std::size_t at,
                      std::size_t length) {
  if (length != 3 || static_cast<unsigned char>(text[at]) != 0xE2U) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const auto third = static_cast<unsigned char>(text[at + 2]);
  const unsigned code = 0x2000U + ((second & 0x3FU) << 6U) + (third & 0x3FU);
  const bool embedding = code >= 0x202AU && code <= 0x202EU;
  const bool isolate = code >= 0x2066U && code <= 0x2069U;
  return embedding || isolate ? code : 0;
}

std::string hex_escape(unsigned char byte, bool upper_hex) {
  return fmt::format(fmt::runtime(upper_hex ? "\\x{:02X}" : "\\x{:02x}"), byte);
}

}  // namespace

std::string escaped(std::string_view text, const escape_rules& rules) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = rules.utf8 ? sequence_length(text, at) : 1;
    const bool c0_or_delete = length == 1 && (lead < 0x20 || lead == 0x7F);
    if (length > 1) {
      const auto second = static_cast<unsigned char>(text[at + 1]);
      if (length == 2 && lead == 0xC2 && second < 0xA0) {
        out += fmt::format("\\u00{:02X}", second);  // a C1 control
      } else if (const unsigned code = bidi_control(text, at, length);
                 code != 0) {
        out += fmt::format("\\u{:04X}", code);
      } else {
        out.append(text, at, length);
      }
      at += length;
      continue;
    }
    const bool kept_line = rules.keep_lines && (lead == '\n' || lead == '\t');
    const bool spelled_out = length == 0 || c0_or_delete || lead >= 0x80 ||
                             (rules.backslash && lead == '\\');
    if (rules.newline_as_n && lead == '\n' && !kept_line) {
      out += "\\n";
    } else if (spelled_out && !kept_line) {
      out += hex_escape(lead, rules.upper_hex);
    } else {
      out += text[at];
    }
    at += length == 0 ? 1 : length;
  }
  return out;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  return sequence_length(text, at);
}

std::string printable(std::string_view text) { return escaped(text, {}); }

std::string printable_lines(std::string_view text) {
  escape_rules rules;
  rules.keep_lines = true;
  return escaped(text, rules);
}

std::size_t display_width(std::string_view printable_text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < printable_text.size(); ++at) {
    // A colour code, ESC [ parameters and a final letter, shows nothing;
    // printable() never lets one through from outside.
    if (printable_text[at] == '\033' && at + 1 < printable_text.size() &&
        printable_text[at + 1] == '[') {
      at += 2;
      while (at < printable_text.size() &&
             (printable_text[at] < '@' || printable_text[at] > '~')) {
        ++at;
      }
      continue;
    }
    // Continuation bytes (10xxxxxx) add nothing to the count.
    if ((static_cast<unsigned char>(printable_text[at]) & 0xC0U) != 0x80U) {
      ++width;
    }
  }
  return width;
}

std::string spoken_list(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) text += k + 1 == items.size() ? " and " : ", ";
    text += items[k];
  }
  return text;
}

std::string count_phrase(std::uint64_t count, std::string_view noun,
                         std::string_view plural) {
  if (count == 1) return fmt::format("1 {}", noun);
  if (plural.empty()) return fmt::format("{} {}s", count, noun);
  return fmt::format("{} {}", count, plural);
}

namespace {

// Whether word is a unit that follows its figure ("95 %", "40 s",
// "8.5 ns"), punctuation after it aside.
bool is_unit(std::string_view word) {
  const std::size_t last = word.find_last_not_of(",.;:)");
  if (last == std::string_view::npos) return false;
  word = word.substr(0, last + 1);
  static constexpr std::string_view units[] = {"%",  "s",  "ms",
                                               "us", "µs", "ns"};
  return std::find(std::begin(units), std::end(units), word) != std::end(units);
}

bool ends_in_digit(std::string_view word) {
  return !word.empty() && word.back() >= '0' && word.back() <= '9';
}

// text's words as the wrapper keeps them whole: a figure and the unit after
// it are one, so that no line ends in "95" and the next begins with "%".
std::vector<std::string> unbreakable_words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    if (!words.empty() && is_unit(word) && ends_in_digit(words.back())) {
      words.back() += ' ' + word;
    } else {
      words.push_back(std::move(word));
    }
  }
  return words;
}

}  // namespace

std::string wrapped(const std::string& text, std::size_t width,
                    std::size_t first_column, std::size_t indent) {
  std::string out;
  std::size_t column = first_column;
  bool line_empty = true;
  for (const std::string& word : unbreakable_words(text)) {
    const std::size_t length = display_width(word);
    if (!line_empty && column + 1 + length > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += length;
    line_empty = false;
  }
  return out + '\n';
}

std::size_t terminal_columns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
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
    const std::size_t width = lead < 0x80U ? 1 : 2;
    if (used + width > columns) break;
    used += width;
    at += std::max<std::size_t>(1, sequence_length(printable_text, at));
  }
  return std::string(printable_text.substr(0, at));
}

void redraw_status_line(std::string_view line) {
  std::cerr << "\r\033[K" << line << std::flush;
}

}  // namespace pi_compare
