// The autostart entry of the idle watch: where it goes and how it names the program; and Remove,
// on real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/idle_watch_autostart.h"
#include "platform/settings.h"

namespace {

// Keeps two cases apart: no value removes the variable, while an empty string sets it to empty.
void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

TEST(IdleWatchAutostart, FolderComesFromAbsolutePathsOnly) {
  struct Case {
    std::optional<std::string> config, home, expected;
  };
  // An unset, empty or relative XDG_CONFIG_HOME is passed over in favour of HOME/.config. When
  // HOME is no absolute path either, nothing is left to build on and the call must throw, which
  // the table marks with an empty expected value.
  const Case cases[] = {
      {"/x/config", "/home/ada", "/x/config/autostart"},
      {"relative/config", "/home/ada", "/home/ada/.config/autostart"},
      {"", "/home/ada", "/home/ada/.config/autostart"},
      {std::nullopt, "/home/ada", "/home/ada/.config/autostart"},
      {std::nullopt, "home/ada", std::nullopt},
      {"config", "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    set_or_unset("XDG_CONFIG_HOME", c.config);
    set_or_unset("HOME", c.home);
    if (c.expected) {
      EXPECT_EQ(autostart_folder(), *c.expected) << c.config.value_or("(unset)");
    } else {
      EXPECT_THROW(autostart_folder(), std::runtime_error) << c.home.value_or("(unset)");
    }
  }
}

TEST(IdleWatchAutostart, EntryQuotesTheProgramAsDesktopEntriesRequire) {
  // In the second case the written text has one backslash before each $, backquote and double
  // quote, a doubled percent sign, and four backslashes for the single one in c\d. The literals
  // look longer because C++ escapes them once more.
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/lumora/LumoraKordanMiner.scr",
       "Exec=\"/opt/lumora/LumoraKordanMiner.scr\" --idle-watch\n"},
      {"/home/a b/$HOME/`x`/\"q\"/100%/c\\d",
       "Exec=\"/home/a b/\\$HOME/\\`x\\`/\\\"q\\\"/100%%/c\\\\\\\\d\" --idle-watch\n"},
  };
  for (const auto& [program, exec_line] : cases) {
    const std::string entry = idle_watch_autostart_entry(program);
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
    // The newline in front makes sure that Exec starts a line of its own.
    EXPECT_NE(entry.find("\n" + exec_line), std::string::npos) << entry;
  }
  // Relative and empty paths are refused, and so are control characters. The newline case shows
  // why: written as it stands, it would put a second Exec line into the entry.
  for (const char* program :
       {"relative/LumoraKordanMiner.scr", "", "/a\nExec=/bin/evil", "/a\tb", "/a\x7f"}) {
    EXPECT_THROW(idle_watch_autostart_entry(program), std::runtime_error) << program;
  }
}

// Two installs that went to different places (the second could not replace the first) leave
// two copies; Remove deletes both, and says so, and leaves every other file alone.
TEST(IdleWatchAutostart, RemoveDeletesEveryCopyTheInstallerMade) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kordan_remove_test_XXXXXX";
  const fs::path root = mkdtemp(pattern);
  // autostart_folder() follows this variable, so the entry is made and deleted below the temporary
  // root and not in the user's own configuration.
  set_or_unset("XDG_CONFIG_HOME", (root / "config").string());
  const fs::path beside = root / "bin" / "LumoraKordanMiner.scr";
  const fs::path fallback = root / "data" / "LumoraKordanMiner" / "LumoraKordanMiner.scr";
  // Shares a folder with one of the copies, so it shows that single files are deleted and not the
  // folder's contents.
  const fs::path other = root / "bin" / "lumora-kordan";
  const fs::path autostart = root / "config" / "autostart" / std::string(kIdleWatchAutostartName);
  for (const fs::path& file : {beside, fallback, other, autostart}) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }
  std::optional<platform::SettingsSection> section =
      platform::open_settings_section(kDesktopSettingsSection);
  ASSERT_TRUE(section);
  // Only the fallback copy is named in the settings. The other one is known to remove_screensaver
  // just through the list passed to it.
  platform::set_settings_value(*section, "SCRNSAVE.EXE", fallback.string());
  platform::set_settings_value(*section, "ScreenSaveActive", "1");
  ASSERT_TRUE(platform::close_settings_section(*section));

  const std::string message = remove_screensaver({beside.string(), fallback.string()});
  EXPECT_NE(message.find("deleted the autostart entry " + autostart.string()), std::string::npos)
      << message;
  EXPECT_NE(message.find("; deleted the copy " + fallback.string()), std::string::npos) << message;
  EXPECT_NE(message.find("; deleted the copy " + beside.string()), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_FALSE(fs::exists(fallback));
  EXPECT_FALSE(fs::exists(autostart));
  EXPECT_TRUE(fs::exists(other));
  // Removing also switches the screensaver off: the value was written as 1 above.
  EXPECT_EQ(platform::read_settings_value(kDesktopSettingsSection, "ScreenSaveActive"), "0");

  // Nothing left: said so, and a file of another name in a named place is not touched.
  section = platform::open_settings_section(kDesktopSettingsSection);
  // The setting now points at an existing file that is not a copy of the screensaver. Being named
  // there must not be enough to get it deleted.
  platform::set_settings_value(*section, "SCRNSAVE.EXE", other.string());
  ASSERT_TRUE(platform::close_settings_section(*section));
  const std::string again = remove_screensaver({beside.string(), fallback.string()});
  EXPECT_EQ(again.find("deleted the copy"), std::string::npos) << again;
  EXPECT_NE(again.find("; found no copy to delete"), std::string::npos) << again;
  EXPECT_TRUE(fs::exists(other));
  fs::remove_all(root);
  // Keeps later tests in this process from being pointed at the folder just deleted.
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
