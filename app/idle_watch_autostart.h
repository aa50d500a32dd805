#pragma once
// Where the desktop does not start screensavers itself (Linux), the screensaver installer makes
// the idle watch (idle_watch.h) start at every login through an XDG autostart entry, and starts
// it at once; its Remove button undoes that. On Windows nothing is added.
//
// The entry is kIdleWatchAutostartName in the autostart folder:
//   $XDG_CONFIG_HOME/autostart  when XDG_CONFIG_HOME is an absolute path,
//   else $HOME/.config/autostart  when HOME is an absolute path (else there is none).
#include <string>
#include <string_view>
#include <vector>

#include "ui/screensaver_installer.h"

inline constexpr std::string_view kIdleWatchAutostartName = "lumora-kordan-idle-watch.desktop";

// Sets desktop.start_by_itself and desktop.remove (Linux); does nothing on Windows.
void add_idle_watch_services(ScreensaverDesktop& desktop);

// Remove (Linux): deletes the autostart entry, switches the screensaver off in the settings (a
// running watch ends within a second) and deletes every copy the installer made: the one the
// settings name and any of the name kScreensaverFileName in `copy_places`
// (screensaver_copy_places), never the running program itself. Returns the line the panel shows,
// saying what was done.
std::string remove_screensaver(const std::vector<std::string>& copy_places);

// The autostart folder as above; throws std::runtime_error saying why there is none.
std::string autostart_folder();

// The entry's text that starts `program` with --idle-watch; throws std::runtime_error for a
// program path the entry cannot hold (not absolute, or holding control characters).
std::string idle_watch_autostart_entry(const std::string& program);
