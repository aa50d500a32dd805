#pragma once
// Which mode the executable runs in, read from its command line the way desktop screensavers
// are started: "/s" full screen, "/p <window>" preview inside another program's window, "/c"
// the settings box, anything else the dashboard.
#include <cstdint>
#include <string>
#include <string_view>

enum class LaunchModeKind {
  dashboard,
  settings_box,
  preview,
  screensaver,
  show_crash_report,  // kShowCrashReportArgument exactly (crash_diagnostics.h)
  idle_watch,         // kIdleWatchArgument exactly (idle_watch.h)
};

struct LaunchMode {
  LaunchModeKind kind = LaunchModeKind::dashboard;
  std::int64_t parent_window = 0;  // preview only: the host window's number, 0 when none was given
};

// The command-line text: the arguments after the program name, joined by single spaces (what a
// GUI entry point receives as its command line). Empty when there are none.
std::string command_line_text(int argc, const char* const* argv);

// First match wins:
// 1. a text of 0 or 1 characters: the dashboard;
// 2. the first two characters "/c", any case: the settings box (whatever follows is ignored);
// 3. "/p", any case: the preview; the parent window number is read from the third character on,
//    after skipping every ' ' and ':', as atoll reads it (leading white space, a sign, digits up
//    to the first non-digit; no digits give 0; out of range saturates);
// 4. "/s", any case: the screensaver (whatever follows is ignored);
// 5. kShowCrashReportArgument exactly: show a crash report;
// 6. kIdleWatchArgument exactly: the idle watch;
// 7. anything else: the dashboard.
LaunchMode parse_launch_mode(std::string_view command_line);
