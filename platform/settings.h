#pragma once
// The per-user settings store: named text values grouped in sections, kept between runs. The
// screensaver installer writes the desktop's screensaver values into the section
// "Control Panel\Desktop" ("SCRNSAVE.EXE", "ScreenSaveActive", "ScreenSaveTimeOut").
//
// Contract, on every platform:
// - A section is opened, values are set on it, and closing it stores them all; values not set
//   are kept as they were. A section that does not exist yet is made when it is stored.
// - A name cannot be empty; no name or value can hold a zero byte (each platform adds its own
//   limits, below). A value that cannot be stored is refused when it is set.
// - read_settings_value gives back what was stored.
//
// Windows (settings_win32.cpp): the current user's registry. A section is a key under
// HKEY_CURRENT_USER, a value a REG_SZ value of that key, so the desktop itself reads the
// screensaver values; announce_settings_change broadcasts WM_SETTINGCHANGE. settings_file_path
// is empty.
//
// Linux (settings_posix.cpp): no desktop reads these values, so the store is one text file of
// ours, settings_file_path():
//
//   $XDG_CONFIG_HOME/lumora-kordan/settings.ini  when XDG_CONFIG_HOME is an absolute path,
//   else $HOME/.config/lumora-kordan/settings.ini
//
// Its format, UTF-8 text, one entry per line:
//
//   # Lumora KORDAN settings
//   [Control Panel\Desktop]
//   SCRNSAVE.EXE=/home/ada/.local/share/LumoraKordanMiner/LumoraKordanMiner.scr
//   ScreenSaveActive=1
//   ScreenSaveTimeOut=600
//
// - "[name]" starts a section; the section runs to the next such line.
// - "name=value" is a value: the name runs to the first "=", the value is the rest of the line.
//   Both are taken as they stand: no trimming, quoting or escapes.
// - Lines that are empty or start with "#" or ";" are comments; they, and any other line, are kept
//   as they stand when the file is rewritten, and otherwise ignored. Values before the first
//   section header belong to no section and are ignored.
// - Section and value names compare case-insensitively (ASCII letters); the spelling first
//   written is kept. Setting a value again replaces its line in place; a new value goes at the
//   end of its section, a new section at the end of the file.
// - A name cannot start with "[", "#" or ";" and cannot contain "=". A section name cannot
//   contain "]". No name or value can hold a line break.
// - Reading accepts CRLF line ends; writing uses LF. The file is replaced in one step (written
//   beside it, then renamed), so a reader never sees half of it.
// - The file is at most kSettingsFileLimit bytes: a larger one (or one that is not a regular
//   file) is not read at all, so that a file grown by accident or on purpose costs the programs
//   that read it every second (the idle watch) nothing. Then every value reads as missing (the
//   readers' defaults apply), sections cannot be opened, and settings_store_problem says why.
// - announce_settings_change does nothing: nothing on the Linux desktop listens for it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The largest settings file that is read (Linux); the store written by the programs is a few
// hundred bytes.
inline constexpr std::size_t kSettingsFileLimit = 64 * 1024;

// A section opened for writing; values set on it are stored when it is closed.
struct SettingsSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values_to_store;  // in the order they were set
};

// The file the store lives in; empty when there is none (Windows), or on Linux when neither
// XDG_CONFIG_HOME nor HOME gives a folder.
std::optional<std::string> settings_file_path();

// Opens a section for writing values. Empty when the store cannot be used: no folder for it,
// the folder cannot be created, or the file exists but cannot be read.
std::optional<SettingsSection> open_settings_section(std::string_view section);

// Sets one text value on the open section. False (and nothing set) when the name or the value
// cannot be stored (see the format above).
bool set_settings_value(SettingsSection& section, std::string_view name, std::string_view value);

// Stores every value set on the section, keeping all other values and lines of the store.
// False when the store could not be written; then the file is as it was.
bool close_settings_section(SettingsSection& section);

// Reads one value from the store; empty when the store, the section or the value is missing.
std::optional<std::string> read_settings_value(std::string_view section, std::string_view name);

// Why the store cannot be used, in words for the user (naming the file); empty when it can, or
// when there is no store yet.
std::optional<std::string> settings_store_problem();

// Tells running programs that a section changed (see above for who listens).
void announce_settings_change(std::string_view section);

}  // namespace platform
