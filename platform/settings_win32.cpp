// The settings store on Windows: the current user's registry. A section is a key under
// HKEY_CURRENT_USER ("Control Panel\Desktop"), a value a REG_SZ value of that key; values are
// written when the section is closed, each attempted even when another failed.
#include <windows.h>

#include <string>

#include "platform/settings.h"

namespace platform {

namespace {

bool storable(std::string_view text) { return text.find('\0') == std::string_view::npos; }

// Opens the key, creating it when it is missing: the desktop's own keys always exist, the
// program's own (the dashboard's choices) not before they are first stored.
bool open_for_setting(const std::string& section, HKEY& key) {
  return RegCreateKeyExA(HKEY_CURRENT_USER, section.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                         &key, nullptr) == ERROR_SUCCESS;
}

}  // namespace

std::optional<std::string> settings_file_path() { return std::nullopt; }  // the registry, no file

std::optional<SettingsSection> open_settings_section(std::string_view section) {
  if (section.empty() || !storable(section)) return std::nullopt;
  HKEY key = nullptr;
  if (!open_for_setting(std::string(section), key)) return std::nullopt;
  RegCloseKey(key);
  return SettingsSection{std::string(section), {}};
}

bool set_settings_value(SettingsSection& section, std::string_view name, std::string_view value) {
  if (name.empty() || !storable(name) || !storable(value)) return false;
  section.values_to_store.emplace_back(std::string(name), std::string(value));
  return true;
}

bool close_settings_section(SettingsSection& section) {
  HKEY key = nullptr;
  if (!open_for_setting(section.name, key)) return false;
  bool all_written = true;
  for (const auto& [name, value] : section.values_to_store) {
    // REG_SZ with its terminating zero counted in the length.
    const LSTATUS status =
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    all_written = status == ERROR_SUCCESS && all_written;
  }
  RegCloseKey(key);
  section.values_to_store.clear();
  return all_written;
}

std::optional<std::string> read_settings_value(std::string_view section, std::string_view name) {
  char data[2048];
  DWORD size = sizeof data;
  if (RegGetValueA(HKEY_CURRENT_USER, std::string(section).c_str(), std::string(name).c_str(),
                   RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(data);
}

// Each value is read into a bounded buffer; the registry has no file to refuse.
std::optional<std::string> settings_store_problem() { return std::nullopt; }

void announce_settings_change(std::string_view) {
  // Running programs (the desktop among them) reread their settings; a hung one holds us up for
  // at most two seconds.
  DWORD_PTR result = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Windows"),
                      SMTO_ABORTIFHUNG, 2000, &result);
}

}  // namespace platform
