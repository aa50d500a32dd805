#pragma once
// The dashboard's "Pause on battery" and "Proxy" joined to the platform: the power source
// (platform/power_source.h) and the settings store, where they are kept in the section
// kDashboardSettingsSection as "PauseOnBattery" ("1" or "0"; on when missing) and "Proxy" (the
// box's text; a text with a password is never stored).
#include "ui/power_and_proxy.h"

// Fills the desktop functions and reads the stored choice (the power source is read at most
// once a second).
void connect_battery_pause(BatteryPauseSetting& pause);

// Fills the desktop function, puts the stored text in the box and applies it.
void connect_proxy_setting(ProxySetting& proxy);
