/*
 * Joins the program's arguments into one text and picks the launch mode from it. The tests run in
 * a fixed order and the first match decides; the preview alone reads on, for its window number.
 */
#include "app/launch_mode.h"

#include <cstdlib>

#include "app/crash_diagnostics.h"
#include "app/idle_watch.h"

namespace {

bool starts_with_switch(std::string_view text, char letter) {
  // The letter must be passed in lower case: 'c' - 'a' + 'A' gives 'C', so "/C" matches too.
  return text.size() >= 2 && text[0] == '/' && (text[1] == letter || text[1] == letter - 'a' + 'A');
}

std::int64_t parse_parent_window(std::string_view command_line) {
  // Starts right after the two-character switch, which the caller must have matched already;
  // "/p:123" skips the colon and gives 123.
  std::size_t at = 2;
  while (at < command_line.size() && (command_line[at] == ' ' || command_line[at] == ':')) ++at;
  // strtoll reads exactly as atoll does, and saturates where atoll leaves overflow undefined.
  const std::string rest(command_line.substr(at));
  return std::strtoll(rest.c_str(), nullptr, 10);
}

}  // namespace

std::string command_line_text(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

LaunchMode parse_launch_mode(std::string_view command_line) {
  if (command_line.size() <= 1) return {LaunchModeKind::dashboard, 0};
  if (starts_with_switch(command_line, 'c')) return {LaunchModeKind::settings_box, 0};
  if (starts_with_switch(command_line, 'p')) {
    return {LaunchModeKind::preview, parse_parent_window(command_line)};
  }
  if (starts_with_switch(command_line, 's')) return {LaunchModeKind::screensaver, 0};
  // Compared whole, unlike the switches above: one extra character and the text falls through to
  // the dashboard.
  if (command_line == kShowCrashReportArgument) return {LaunchModeKind::show_crash_report, 0};
  if (command_line == kIdleWatchArgument) return {LaunchModeKind::idle_watch, 0};
  return {LaunchModeKind::dashboard, 0};
}
