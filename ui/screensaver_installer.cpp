#include "ui/screensaver_installer.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string in_folder(const std::string& folder, std::string_view name, char separator) {
  return folder + separator + std::string(name);
}

// The texts name what the user sees on their system.
struct Words {
  const char* program;
  const char* no_data_folder;
  const char* settings_not_opened;
  const char* settings_failed;
};

Words words_for(const ScreensaverDesktop& desktop) {
  if (desktop.desktop_starts_screensaver)
    return {".exe", "LOCALAPPDATA isn't set", "couldn't open HKCU\\Control Panel\\Desktop",
            "one or more registry values failed to write"};
  return {"program", "there is no per-user data folder (XDG_DATA_HOME or HOME)",
          "couldn't open the settings file", "one or more settings failed to write"};
}

// The copy's full path, or throws the reason it could not be made.
std::string copy_executable(const ScreensaverDesktop& desktop) {
  const Words words = words_for(desktop);
  const std::string program = words.program;
  const std::optional<std::string> executable = desktop.executable_path();
  if (!executable || executable->empty())
    throw std::runtime_error("couldn't determine this " + program + "'s own path");

  const char separator = desktop.path_separator;
  const std::string beside = in_folder(folder_of(*executable), kScreensaverFileName, separator);
  if (copy_file_replacing(*executable, beside)) return beside;

  const std::optional<std::string> data_folder = desktop.local_app_data_folder();
  if (!data_folder)
    throw std::runtime_error("couldn't write a .scr copy next to the " + program + " and " +
                             words.no_data_folder);
  const std::string fallback = in_folder(*data_folder, kScreensaverFallbackFolderName, separator);
  std::error_code ignored;
  std::filesystem::create_directories(fallback, ignored);  // an existing folder is fine
  const std::string copy = in_folder(fallback, kScreensaverFileName, separator);
  if (copy_file_replacing(*executable, copy)) return copy;
  throw std::runtime_error("couldn't copy the " + program + " to a .scr file (tried next to the " +
                           program + " and " + fallback + ")");
}

}  // namespace

std::string screensaver_timeout_text(int idle_minutes) {
  return std::to_string(static_cast<long long>(std::max(idle_minutes, 1)) * 60);
}

bool copy_file_replacing(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

std::string_view install_button_text(const ScreensaverDesktop& desktop) {
  return desktop.desktop_starts_screensaver ? "Set as Windows screensaver" : "Set as screensaver";
}

std::string install_screensaver(const ScreensaverDesktop& desktop, int idle_minutes) {
  const Words words = words_for(desktop);
  std::string done;
  try {
    const std::string copy = copy_executable(desktop);
    const SettingsWrite written = desktop.write_settings(
        kDesktopSettingsSection, {{"SCRNSAVE.EXE", copy},
                                  {"ScreenSaveActive", "1"},
                                  {"ScreenSaveTimeOut", screensaver_timeout_text(idle_minutes)}});
    if (written == SettingsWrite::not_opened) throw std::runtime_error(words.settings_not_opened);
    desktop.announce_settings_change(kDesktopSettingsSection);
    if (written == SettingsWrite::value_failed) throw std::runtime_error(words.settings_failed);
    if (desktop.start_by_itself)
      done = "Copied the program to " + copy + "; " + desktop.start_by_itself(copy) + " ";
  } catch (const std::exception& error) {
    return std::string("Failed: ") + error.what();
  }
  return "Set. " + done + "Shows the idle waterfall after " + std::to_string(idle_minutes) +
         " min of inactivity.";
}
