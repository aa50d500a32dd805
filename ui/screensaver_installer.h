#pragma once
// Installs the running program as the user's screensaver: a copy of the executable named
// "LumoraKordanMiner.scr" next to it (or, when that folder cannot be written, in the per-user
// fallback folder), and the desktop's three screensaver values in the settings store.
//
// The desktop services come from the platform layer through ScreensaverDesktop, so that this
// code stays the same on every desktop (and tests can point it at folders of their choosing).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view kScreensaverFileName = "LumoraKordanMiner.scr";
inline constexpr std::string_view kScreensaverFallbackFolderName = "LumoraKordanMiner";
inline constexpr std::string_view kDesktopSettingsSection = "Control Panel\\Desktop";

enum class SettingsWrite {
  written,       // every value is stored
  not_opened,    // the settings section could not be opened: nothing was stored
  value_failed,  // one or more values could not be stored
};

struct ScreensaverDesktop {
  // The running executable's full path; empty when the system will not say.
  std::function<std::optional<std::string>()> executable_path;
  // The per-user application-data folder (LOCALAPPDATA on Windows); empty when there is none.
  std::function<std::optional<std::string>()> local_app_data_folder;
  // Sets the values in the settings section, trying every one of them.
  std::function<SettingsWrite(std::string_view section,
                              const std::vector<std::pair<std::string, std::string>>& values)>
      write_settings;
  // Tells running programs that the section changed.
  std::function<void(std::string_view section)> announce_settings_change;
  // What joins a folder and a name in the paths the installer makes ("\\" on Windows).
  char path_separator = '/';
  // Whether the desktop itself starts the screensaver from the stored values (Windows). Where it
  // does not (Linux), the texts speak of the program and the settings file, not of the .exe and
  // the registry, and the two services below are there.
  bool desktop_starts_screensaver = true;
  // Makes the installed copy start as the screensaver by itself (Linux: the idle watch's
  // autostart entry, and the watch started now). Returns what it did and how to undo it, in
  // words for the message; throws std::runtime_error with the reason it could not.
  std::function<std::string(const std::string& copy)> start_by_itself = {};
  // Undoes the installation; returns the line the panel shows. Empty where the desktop's own
  // settings undo it (Windows): then the panel has no Remove button.
  std::function<std::string()> remove = {};
};

// The installer button's text: "Set as Windows screensaver", or "Set as screensaver" where the
// desktop does not start the screensaver by itself.
std::string_view install_button_text(const ScreensaverDesktop& desktop);

// The idle time as the settings store keeps it: max(minutes, 1) × 60 in decimal digits.
std::string screensaver_timeout_text(int idle_minutes);

// Copies `from` to `to`, replacing an existing file in one step (written beside it, then renamed
// over it), so that a copy that is running is replaced too; false when it could not, and then
// nothing is left beside it.
bool copy_file_replacing(const std::string& from, const std::string& to);

// Every place the installer may put its copy, in the order it tries them: next to the running
// executable, then in the fallback folder (when there is a per-user data folder). Empty when the
// executable's path is unknown.
std::vector<std::string> screensaver_copy_places(const ScreensaverDesktop& desktop);

// Runs the installer and returns the line the panel shows: "Set. Shows the idle waterfall after
// <minutes> min of inactivity." or "Failed: " and the reason. With start_by_itself: "Set. Copied
// the program to <copy>; " ("Replaced the copy <copy>; " when one was there; " (it could not go
// next to the program)" after the path of a copy in the fallback folder) + what start_by_itself
// did + " Shows the idle waterfall after ...". Given `details`, what was done on the way (the
// copy and what start_by_itself did) goes there instead, and the line is the short one: for a
// panel with room for one line.
std::string install_screensaver(const ScreensaverDesktop& desktop, int idle_minutes,
                                std::string* details = nullptr);
