/*
 * Joins the battery pause and the proxy box to the power source and the settings store. Both save
 * callbacks write through store_value, and the connect functions load what was stored under the
 * same names.
 */
#include "app/power_proxy_desktop.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/idle_mining_desktop.h"
#include "platform/power_source.h"
#include "platform/settings.h"
#include "ui/app_state.h"

namespace {

constexpr std::chrono::seconds kPowerReadInterval{1};

// The last reading, so that the frame loop reads the supplies once a second, not every frame.
struct PowerReading {
  std::optional<std::chrono::steady_clock::time_point> at;
  bool on_battery = false;
};

bool read_power(PowerReading& reading) {
  const auto now = std::chrono::steady_clock::now();
  // An empty time forces a reading on the first call. After a reading at 10.0 s, calls before 11.0
  // s return the kept answer.
  if (!reading.at || now - *reading.at >= kPowerReadInterval) {
    reading.on_battery = platform::power_source() == platform::PowerSource::battery;
    reading.at = now;
  }
  return reading.on_battery;
}

bool store_value(std::string_view name, const std::string& value) {
  std::optional<platform::SettingsSection> section =
      platform::open_settings_section(kDashboardSettingsSection);
  if (!section) return false;
  const bool set = platform::set_settings_value(*section, name, value);
  // Success needs both the write and the close; the close is evaluated first so that it happens
  // even after a failed write.
  return platform::close_settings_section(*section) && set;
}

}  // namespace

void connect_battery_pause(BatteryPauseSetting& pause) {
  // Shared ownership lets the reading outlive this function, and copies of the callback use the
  // same one.
  auto reading = std::make_shared<PowerReading>();
  pause.on_battery = [reading] { return read_power(*reading); };
  pause.save = [](bool on) { return store_value("PauseOnBattery", on ? "1" : "0"); };
  pause.on = platform::read_settings_value(kDashboardSettingsSection, "PauseOnBattery") != "0";
}

void connect_proxy_setting(ProxySetting& proxy) {
  proxy.save = [](const std::string& text) { return store_value("Proxy", text); };
  // With nothing stored the box keeps its text; either way the box is settled before the setting
  // is applied.
  if (const auto stored = platform::read_settings_value(kDashboardSettingsSection, "Proxy"))
    set_text_box(proxy.input, *stored);
  apply_proxy_setting(proxy, false);
}
