#pragma once
// The dashboard's "Mine only while idle" joined to the platform: the session's idle time
// (platform/idle_time.h) and the settings store, where the choice is kept between runs in the
// section kDashboardSettingsSection as "MineWhenIdle" ("1" or "0") and "MineWhenIdleMinutes".
#include <string_view>

#include "ui/idle_mining.h"

inline constexpr std::string_view kDashboardSettingsSection = "Software\\Lumora KORDAN\\Dashboard";

// Fills idle.desktop and reads the stored choice into idle.on and idle.minutes (values that are
// missing or not what this program writes leave the defaults).
void connect_idle_mining(IdleMining& idle);
