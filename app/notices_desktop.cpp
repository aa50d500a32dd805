/*
 * Connects the dashboard's notices to the platform notifier and the settings store. Two callbacks
 * are installed, one to show a notice and one to save the choice, and the stored choice is then
 * loaded.
 */
#include "app/notices_desktop.h"

#include <memory>
#include <optional>
#include <string>

#include "app/idle_mining_desktop.h"  // kDashboardSettingsSection
#include "platform/notification.h"
#include "platform/settings.h"

namespace {

constexpr const char* kSettingName = "DesktopNotifications";

bool save_choice(bool on) {
  std::optional<platform::SettingsSection> section =
      platform::open_settings_section(kDashboardSettingsSection);
  if (!section) return false;
  const bool set = platform::set_settings_value(*section, kSettingName, on ? "1" : "0");
  // Closing comes first in the expression, so a failed write cannot skip it.
  return platform::close_settings_section(*section) && set;
}

}  // namespace

void connect_desktop_notices(DesktopNotices& notices) {
  // Made now, so that its thread is there before the first notice and ends with the dashboard.
  auto notifier = std::make_shared<platform::DesktopNotifier>("Lumora KORDAN");
  // The captured shared pointer keeps the notifier alive as long as this callback or a copy of it
  // exists.
  notices.desktop.show = [notifier](const Notice& notice) {
    notifier->show(notice.title, notice.body);
  };
  notices.desktop.save = save_choice;
  notices.on = platform::read_settings_value(kDashboardSettingsSection, kSettingName) != "0";
}
