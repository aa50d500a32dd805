/*
 * Pauses a run on battery and resumes only what was held.
 */
#include "mining/battery_pause.h"

PowerAction battery_pause_step(BatteryPause& pause, bool on_battery, bool running) {
  if (on_battery) {
    // An earlier hold is kept, so mains power can still resume it.
    if (!running) return PowerAction::none;
    pause.holding = true;
    return PowerAction::pause;
  }
  if (!pause.holding) return PowerAction::none;
  pause.holding = false;
  return PowerAction::resume;
}
