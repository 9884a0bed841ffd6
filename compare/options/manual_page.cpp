// pi_compare(1), written from the same options and help texts as --help.
#include <memory>

#include "base/program_path.hpp"
#include "options/option_table.hpp"
#include "options/reference_pages.hpp"

namespace pi_compare {
namespace {

// Text as roff shows it literally: a backslash escaped, every hyphen a
// real minus (so that options can be searched for and pasted), and a line
// that would start with a control character protected.
std::string roff(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
    out.insert(0, "\\&");
  }
  return out;
}

// A section's title in as_set, as manual pages have them; a subsection's
// as written.
std::string heading(const std::string& macro, const std::string& title) {
  std::string as_set = title;
  if (macro == ".SH") {
    for (char& c : as_set) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return macro + " \"" + roff(as_set) + "\"\n";
}

const help_extras& extras_of(const CLI::App& app) {
  static const help_extras none;
  const auto layout = std::dynamic_pointer_cast<help_layout>(
      std::const_pointer_cast<CLI::FormatterBase>(app.get_formatter()));
  return layout ? layout->extras() : none;
}

std::string option_entry(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  return ".TP\n\\fB" + roff(option.get_name()) + "\\fR" +
         (type.empty() ? "" : " \\fI" + roff(type) + "\\fR") + "\n" +
         roff(option.get_description()) + "\n";
}

// One command: its usage, its summary, its options under their groups as
// --help lists them, then the entries of `more_options` (already in roff)
// under their own heading, its notes and its examples; `section` is the
// macro that heads each part (.SS for a subcommand, below its own .SH).
struct extra_group {
  std::string title;
  std::string entries;
};
std::string command_text(const CLI::App& app, const std::string& section,
                         const extra_group& more_options = {}) {
  const help_extras& extras = extras_of(app);
  std::string out = heading(section, "Synopsis") + ".nf\n";
  for (const std::string& line : extras.usage) out += roff(line) + '\n';
  out += ".fi\n" + heading(section, "Description") +
         roff(app.get_description()) + '\n';
  std::string group;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty() || !option->nonpositional()) continue;
    if (option->get_group() != group) {
      group = option->get_group();
      out += heading(section, group);
    }
    out += option_entry(*option);
  }
  if (!more_options.entries.empty()) {
    out += heading(section, more_options.title) + more_options.entries;
  }
  if (!extras.notes.empty()) out += heading(section, "Notes");
  for (const std::string& note : extras.notes)
    out += ".PP\n" + roff(note) + '\n';
  if (!extras.examples.empty()) out += heading(section, "Examples");
  for (const help_example& example : extras.examples) {
    out += ".TP\n.B " + roff(example.command) + '\n' + roff(example.comment) +
           '\n';
  }
  return out;
}

}  // namespace

std::string manual_page() {
  const command_tree tree;
  std::string out =
      ".\\\" Written by pi_compare_reference from pi_compare's options.\n"
      ".TH PI_COMPARE 1 \"\" \"pi_compare " +
      roff(tool_version()) +
      "\" \"User Commands\"\n"
      // Option names and commands in the text are never broken across
      // lines, nor spread apart to fill one.
      ".nh\n.ad l\n"
      ".SH NAME\n"
      "pi_compare \\- run the four midpoint-rule pi programs side by side "
      "and say what each way of summing costs\n";
  // --help and --version are CLI11's own flags, outside the option table.
  const extra_group information{
      "Information",
      ".TP\n\\fB\\-\\-help\\fR, \\fB\\-h\\fR\n"
      "print the command's help (after a command's name, that command's)\n"
      ".TP\n\\fB\\-\\-version\\fR\n"
      "print the version and the commit it was built from\n"};
  out += command_text(tree.root, ".SH", information);
  for (const CLI::App* command : {tree.report_command, tree.slurm_command}) {
    out += heading(".SH", "pi_compare " + command->get_name()) +
           command_text(*command, ".SS");
  }
  out +=
      ".SH \"SEE ALSO\"\n"
      ".BR pi_serial (1),\n"
      ".BR pi_serial_plain (1),\n"
      ".BR pi_partial_sums (1),\n"
      ".BR pi_locked_terms (1)\n"
      ".PP\n"
      "The method, every option at length and the saved files' schema:\n"
      ".I /usr/share/doc/pi\\-compare/\n";
  return out;
}

}  // namespace pi_compare
