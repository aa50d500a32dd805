#pragma once
// Mining that pauses while the machine runs on battery (the dashboard's "Pause on battery",
// kordan-cli mine --pause-on-battery). The caller reads the power source
// (platform/power_source.h) and whether its run is going, and does what battery_pause_step
// answers.
//
// The rule: a run going while on battery is stopped and held; a held run is started again once
// mains power is back. A start asked for while on battery is held the same way (the caller sets
// `holding` instead of starting). Whatever ends the wish to mine while a run is held (Stop, the
// idle rule seeing the user back) drops the hold. Idle mining combines with it: the idle rule is
// told a run is going while one is held, so either rule can hold mining and neither undoes the
// other.
//
// Switching the choice off is mains power as far as the rule is concerned: a held run resumes.

// The status a held run shows (dashboard, kordan-cli's live line and /summary).
inline constexpr const char* kStatusPausedOnBattery = "paused: on battery";

enum class PowerAction { none, pause, resume };

struct BatteryPause {
  bool holding = false;  // a run is wanted but held until mains power is back
};

// One check. `on_battery` is the choice and the power source together: true only when the choice
// is on and the machine runs on battery.
PowerAction battery_pause_step(BatteryPause& pause, bool on_battery, bool running);
