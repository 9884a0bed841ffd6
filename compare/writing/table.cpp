// Choosing the cells shown, building a table of them, and rendering a
// table aligned for a terminal or as Markdown.
#include "writing/table.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/printable_text.hpp"
#include "model/run.hpp"

namespace pi_compare {
namespace {

// A note is a paragraph: a line that starts as a list item, a heading, a
// quote or a numbered item would be read as one, so its mark is escaped.
std::string markdown_note(const std::string& raw) {
  // Inline marks are escaped first, so a leading '*' or '#' already has its backslash and only the
  // four marks tested below remain.
  const std::string note = markdown_text(raw);
  const std::size_t digits = note.find_first_not_of("0123456789");
  // Zero means no leading digits, and npos means digits alone or an empty note; neither is a
  // numbered item, and note[digits] is read only after both are ruled out. The backslash goes
  // between number and mark: "3. Runs" becomes "3\. Runs".
  const bool numbered = digits != 0 && digits != std::string::npos &&
                        (note[digits] == '.' || note[digits] == ')');
  if (numbered) return note.substr(0, digits) + "\\" + note.substr(digits);
  const bool marked = !note.empty() && std::string("-+=>").find(note.front()) !=
                                           std::string::npos;
  return marked ? "\\" + note : note;
}

// An underscore between two letters or digits neither opens nor closes
// emphasis, so names such as OMP_PLACES stay as they are typed.
bool within_word(const std::string& text, std::size_t at) {
  auto word = [&](std::size_t k) {
    return std::isalnum(static_cast<unsigned char>(text[k])) != 0;
  };
  // The bounds are tested first, so word never reads outside the text. An underscore at either end
  // counts as outside a word and is escaped.
  return at > 0 && at + 1 < text.size() && word(at - 1) && word(at + 1);
}

}  // namespace

std::string markdown_text(const std::string& text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    // A view, so that looking ahead copies nothing. It holds at least the current character, so
    // substr(1, 2) below cannot throw, even at the end of the text.
    const std::string_view rest = std::string_view(text).substr(k);
    if (c == '<') {
      out += "&lt;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (std::string_view("\\`*[]|~#@").find(c) !=
                   std::string_view::npos ||
               (c == '_' && !within_word(text, k))) {
      out += std::string("\\") + c;
    } else if (c == ':' && rest.substr(1, 2) == "//") {
      out += "\\:";
    } else {
      out += c;
    }
    // A bare address is a link to renderers that find them in text.
    if (k >= 3 && c == '.' &&
        (text.compare(k - 3, 3, "www") == 0 ||
         text.compare(k - 3, 3, "WWW") == 0)) {
      out.insert(out.size() - 1, "\\");
    }
  }
  return out;
}

std::string link_destination(const std::string& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // Unsigned, because isalnum is undefined for negative values and the shifts below must give an
    // index from 0 to 15. A space, 0x20, gives the digits 2 and 0, so "%20".
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 ||
        std::string_view("-._~/").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4U];
      out += hex[byte & 0xFU];
    }
  }
  return out;
}

bool several_configurations(const std::vector<cell_summary>& cells) {
  return std::any_of(cells.begin(), cells.end(), [&](const cell_summary& cell) {
    return cell.config != cells.front().config;
  });
}

figures_shown figures_of(const std::vector<cell_summary>& cells) {
  figures_shown found;
  for (const cell_summary& cell : cells) {
    // One cell with the figure is enough, and an empty list leaves both flags false.
    found.speedup = found.speedup || cell.speedup.has_value();
    found.entry_cost = found.entry_cost || cell.lock_cost_ns.has_value();
  }
  return found;
}

text_table cell_table(const std::vector<cell_summary>& cells,
                      const std::vector<cell_column>& columns) {
  text_table table;
  for (const cell_column& column : columns) table.header.push_back(column.head);
  // The count starts at the table's default of 1, so the first column reads left even if it is not
  // marked as words.
  while (table.left_columns < columns.size() &&
         columns[table.left_columns].words) {
    ++table.left_columns;
  }
  // Reset from its default of 1, so that a last column of numbers aligns right. For columns of
  // words, words, numbers, words the counts come out as 2 leading and 1 trailing.
  table.trailing_left = 0;
  while (table.trailing_left < columns.size() &&
         columns[columns.size() - 1 - table.trailing_left].words) {
    ++table.trailing_left;
  }
  for (const cell_summary& cell : cells) {
    std::vector<std::string> row;
    std::vector<std::optional<double>> values;
    for (const cell_column& column : columns) {
      const bool shows = cell.kernel.count > 0 || !column.needs_runs;
      row.push_back(shows ? column.text(cell) : column.without_runs);
      // A column may have no value function, and calling an empty std::function throws. A nullopt
      // is still pushed, so values stays in step with the row's texts.
      values.push_back(shows && column.value ? column.value(cell)
                                             : std::nullopt);
    }
    table.rows.push_back(std::move(row));
    table.values.push_back(std::move(values));
    // The address of the caller's cell, so cells must outlive the table.
    table.row_cells.push_back(&cell);
  }
  return table;
}

std::string render_aligned(const text_table& table, std::size_t width) {
  std::vector<std::size_t> widths;
  for (const std::string& title : table.header) {
    widths.push_back(display_width(title));
  }
  for (const auto& row : table.rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      // widths has one entry per header title, so no row may hold more cells than the header.
      widths[k] = std::max(widths[k], display_width(row[k]));
    }
  }
  // Names and results read left to right, numbers line up on the right.
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const bool left = table.left_aligned(k);
      // The subtraction is unsigned, so padding must use the same measure as the widths; a cell
      // measured wider than its column would wrap to a huge length.
      const std::string padding(widths[k] - display_width(cells[k]), ' ');
      text += k == 0 ? "" : "  ";
      text += left ? cells[k] + padding : padding + cells[k];
    }
    // Drops the last column's padding. For a line of blanks alone find_last_not_of gives npos, and
    // adding 1 wraps to 0, which clears it.
    text.erase(text.find_last_not_of(' ') + 1);
    return text + "\n";
  };
  // A table without columns is its notes alone.
  std::string text = table.header.empty() ? "" : line(table.header);
  for (const auto& row : table.rows) text += line(row);
  for (const std::string& note : table.notes) {
    // The text so far ends in a newline, so one more leaves a blank line before the note. A width
    // of npos means no wrapping.
    text += (text.empty() ? "" : "\n") +
            (width == std::string::npos ? note + "\n" : wrapped(note, width));
  }
  return text;
}

std::string render_markdown(const text_table& table) {
  auto line = [](const std::vector<std::string>& cells) {
    std::string text = "|";
    for (const std::string& cell : cells) {
      // Escaping also covers '|', which would otherwise end the cell early and shift the rest of
      // the row.
      text += " " + markdown_text(cell) + " |";
    }
    return text + "\n";
  };
  std::string text;
  if (!table.header.empty()) {
    // The added bar opens the delimiter row that Markdown needs under a header, where "---:"
    // aligns a column right.
    text = line(table.header) + "|";
    for (std::size_t k = 0; k < table.header.size(); ++k) {
      text += table.left_aligned(k) ? "---|" : "---:|";
    }
    text += "\n";
  }
  for (const auto& row : table.rows) text += line(row);
  for (const std::string& note : table.notes) {
    // Without the blank line, a note straight after the rows would be read as one more row of the
    // table.
    text += (text.empty() ? "" : "\n") + markdown_note(note) + "\n";
  }
  return text;
}

}  // namespace pi_compare
