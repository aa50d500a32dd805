// The autostart entry of the idle watch: where it goes and how it names the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/idle_watch_autostart.h"

namespace {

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
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/lumora/LumoraKordanMiner.scr",
       "Exec=\"/opt/lumora/LumoraKordanMiner.scr\" --idle-watch\n"},
      {"/home/a b/$HOME/`x`/\"q\"/100%/c\\d",
       "Exec=\"/home/a b/\\$HOME/\\`x\\`/\\\"q\\\"/100%%/c\\\\\\\\d\" --idle-watch\n"},
  };
  for (const auto& [program, exec_line] : cases) {
    const std::string entry = idle_watch_autostart_entry(program);
    EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
    EXPECT_NE(entry.find("\n" + exec_line), std::string::npos) << entry;
  }
  for (const char* program :
       {"relative/LumoraKordanMiner.scr", "", "/a\nExec=/bin/evil", "/a\tb", "/a\x7f"}) {
    EXPECT_THROW(idle_watch_autostart_entry(program), std::runtime_error) << program;
  }
}

}  // namespace
