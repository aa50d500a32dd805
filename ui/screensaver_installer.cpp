#include "ui/screensaver_installer.h"

#include <algorithm>
#include <filesystem>
#include <random>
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

// Where the copy went, and what was there before.
struct Copied {
  std::string path;
  bool replaced = false;        // an earlier copy was there
  bool next_to_program = true;  // false: it went to the fallback folder
};

// The copy, or throws the reason it could not be made.
Copied copy_executable(const ScreensaverDesktop& desktop) {
  const Words words = words_for(desktop);
  const std::string program = words.program;
  const std::optional<std::string> executable = desktop.executable_path();
  if (!executable || executable->empty())
    throw std::runtime_error("couldn't determine this " + program + "'s own path");

  const std::vector<std::string> places = screensaver_copy_places(desktop);
  std::error_code ignored;
  const auto copied_to = [&](const std::string& copy, bool beside) -> std::optional<Copied> {
    const bool existed = std::filesystem::exists(copy, ignored);
    if (!copy_file_replacing(*executable, copy)) return std::nullopt;
    return Copied{copy, existed, beside};
  };
  if (const std::optional<Copied> copy = copied_to(places.front(), true)) return *copy;

  if (places.size() < 2)
    throw std::runtime_error("couldn't write a .scr copy next to the " + program + " and " +
                             words.no_data_folder);
  const std::string fallback = folder_of(places.back());
  std::filesystem::create_directories(fallback, ignored);  // an existing folder is fine
  if (const std::optional<Copied> copy = copied_to(places.back(), false)) return *copy;
  throw std::runtime_error("couldn't copy the " + program + " to a .scr file (tried next to the " +
                           program + " and " + fallback + ")");
}

}  // namespace

std::string screensaver_timeout_text(int idle_minutes) {
  return std::to_string(static_cast<long long>(std::max(idle_minutes, 1)) * 60);
}

bool copy_file_replacing(const std::string& from, const std::string& to) {
  // Written beside the target first and then renamed over it: a reader sees the old copy or the
  // new one, and a copy that is running (the idle watch runs from it) is replaced too, where
  // writing into it is refused.
  namespace fs = std::filesystem;
  const std::string temporary = to + ".new-" + std::to_string(std::random_device{}());
  std::error_code error;
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(temporary, to, error);
  if (error) fs::remove(temporary, error);
  return !error && fs::is_regular_file(to, error);
}

std::vector<std::string> screensaver_copy_places(const ScreensaverDesktop& desktop) {
  std::vector<std::string> places;
  const char separator = desktop.path_separator;
  const std::optional<std::string> executable = desktop.executable_path();
  if (!executable || executable->empty()) return places;
  places.push_back(in_folder(folder_of(*executable), kScreensaverFileName, separator));
  if (const std::optional<std::string> data_folder = desktop.local_app_data_folder())
    places.push_back(in_folder(in_folder(*data_folder, kScreensaverFallbackFolderName, separator),
                               kScreensaverFileName, separator));
  return places;
}

std::string_view install_button_text(const ScreensaverDesktop& desktop) {
  return desktop.desktop_starts_screensaver ? "Set as Windows screensaver" : "Set as screensaver";
}

std::string install_screensaver(const ScreensaverDesktop& desktop, int idle_minutes,
                                std::string* details) {
  const Words words = words_for(desktop);
  std::string done;
  try {
    const Copied copied = copy_executable(desktop);
    const std::string& copy = copied.path;
    const SettingsWrite written = desktop.write_settings(
        kDesktopSettingsSection, {{"SCRNSAVE.EXE", copy},
                                  {"ScreenSaveActive", "1"},
                                  {"ScreenSaveTimeOut", screensaver_timeout_text(idle_minutes)}});
    if (written == SettingsWrite::not_opened) throw std::runtime_error(words.settings_not_opened);
    desktop.announce_settings_change(kDesktopSettingsSection);
    if (written == SettingsWrite::value_failed) throw std::runtime_error(words.settings_failed);
    if (desktop.start_by_itself)
      done = std::string(copied.replaced ? "Replaced the copy " : "Copied the program to ") + copy +
             (copied.next_to_program ? "" : " (it could not go next to the program)") + "; " +
             desktop.start_by_itself(copy) + " ";
  } catch (const std::exception& error) {
    if (details != nullptr) details->clear();
    return std::string("Failed: ") + error.what();
  }
  if (details != nullptr) {
    *details = done.empty() ? done : done.substr(0, done.size() - 1);
    done.clear();
  }
  return "Set. " + done + "Shows the idle waterfall after " + std::to_string(idle_minutes) +
         " min of inactivity.";
}
