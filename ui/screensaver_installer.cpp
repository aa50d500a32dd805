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

// The copy's full path, or throws the reason it could not be made.
std::string copy_executable(const ScreensaverDesktop& desktop) {
  const std::optional<std::string> executable = desktop.executable_path();
  if (!executable || executable->empty())
    throw std::runtime_error("couldn't determine this .exe's own path");

  const char separator = desktop.path_separator;
  const std::string beside = in_folder(folder_of(*executable), kScreensaverFileName, separator);
  if (copy_file_replacing(*executable, beside)) return beside;

  const std::optional<std::string> data_folder = desktop.local_app_data_folder();
  if (!data_folder)
    throw std::runtime_error(
        "couldn't write a .scr copy next to the .exe and LOCALAPPDATA isn't set");
  const std::string fallback = in_folder(*data_folder, kScreensaverFallbackFolderName, separator);
  std::error_code ignored;
  std::filesystem::create_directories(fallback, ignored);  // an existing folder is fine
  const std::string copy = in_folder(fallback, kScreensaverFileName, separator);
  if (copy_file_replacing(*executable, copy)) return copy;
  throw std::runtime_error("couldn't copy the .exe to a .scr file (tried next to the .exe and " +
                           fallback + ")");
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

std::string install_screensaver(const ScreensaverDesktop& desktop, int idle_minutes) {
  try {
    const std::string copy = copy_executable(desktop);
    const SettingsWrite written = desktop.write_settings(
        kDesktopSettingsSection, {{"SCRNSAVE.EXE", copy},
                                  {"ScreenSaveActive", "1"},
                                  {"ScreenSaveTimeOut", screensaver_timeout_text(idle_minutes)}});
    if (written == SettingsWrite::not_opened)
      throw std::runtime_error("couldn't open HKCU\\Control Panel\\Desktop");
    desktop.announce_settings_change(kDesktopSettingsSection);
    if (written == SettingsWrite::value_failed)
      throw std::runtime_error("one or more registry values failed to write");
  } catch (const std::exception& error) {
    return std::string("Failed: ") + error.what();
  }
  return "Set. Shows the idle waterfall after " + std::to_string(idle_minutes) +
         " min of inactivity.";
}
