/*
 * Cuts one command's help out of the usage text in a single pass over its lines. The lines are
 * views into that text, and only the chosen ones are copied into the result.
 */
#include "cli/command_help.h"

#include <vector>

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    // A final newline yields no empty last line; such a line would move notes_start past the end
    // and lose the notes.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

bool starts_entry_of(std::string_view line, std::string_view command) {
  if (!line.starts_with("  ") || line.starts_with("   ")) return false;
  line.remove_prefix(2);
  // The name must end here or be followed by a blank, so "send" does not match an entry "sender".
  return line.starts_with(command) &&
         (line.size() == command.size() || line[command.size()] == ' ');
}

bool continues_entry(std::string_view line) { return line.starts_with("   "); }

}  // namespace

std::string command_help(std::string_view usage, std::string_view command) {
  const std::vector<std::string_view> lines = lines_of(usage);
  std::string entries;
  bool inside = false;
  std::size_t notes_start = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each blank line moves the start, so the last one wins; without any, no notes are added.
    if (lines[i].empty()) notes_start = i + 1;
    inside = starts_entry_of(lines[i], command) || (inside && continues_entry(lines[i]));
    if (inside) entries.append(lines[i]).append("\n");
  }
  if (entries.empty()) return {};
  std::string help = "usage:\n" + entries + "\n";
  for (std::size_t i = notes_start; i < lines.size(); ++i) help.append(lines[i]).append("\n");
  return help;
}
