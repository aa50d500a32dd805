/*
 * Builds the table of desktop callbacks that the screensaver installer works through, so the
 * installer itself calls no platform function directly. Most entries are platform functions stored
 * as they are, while write_settings combines several settings calls into one result. The table
 * then passes through add_idle_watch_services before it is returned.
 */
#include "app/dashboard_desktop.h"

#include "app/idle_watch_autostart.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace {

SettingsWrite write_settings(std::string_view section_name,
                             const std::vector<std::pair<std::string, std::string>>& values) {
  std::optional<platform::SettingsSection> section = platform::open_settings_section(section_name);
  if (!section) return SettingsWrite::not_opened;
  bool all_set = true;
  // The setter stands left of &&, so one failure doesn't skip the rest: if the second of three
  // values fails, the third is still attempted and the result is value_failed.
  for (const auto& [name, value] : values)
    all_set = platform::set_settings_value(*section, name, value) && all_set;
  const bool stored = platform::close_settings_section(*section);
  return all_set && stored ? SettingsWrite::written : SettingsWrite::value_failed;
}

}  // namespace

ScreensaverDesktop platform_screensaver_desktop() {
  ScreensaverDesktop desktop{
      .executable_path = platform::executable_path,
      .local_app_data_folder = platform::local_app_data_folder,
      .write_settings = write_settings,
      .announce_settings_change = platform::announce_settings_change,
      .path_separator = platform::path_separator(),
  };
  add_idle_watch_services(desktop);
  return desktop;
}
