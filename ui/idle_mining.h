#pragma once
// "Mine only while idle (after N min)": while the dashboard runs with an open wallet and this is
// on, mining starts once nobody has touched keyboard or mouse for N minutes and stops at the
// first input (the rule is mining/idle_run.h). The full-screen screensaver is no input, so
// mining goes on while it shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mining/idle_run.h"

// What the dashboard needs from the desktop for it (filled by the runner from the platform).
struct IdleMiningDesktop {
  // Milliseconds since the user's last input; nothing when unknown, with `why_unknown` set.
  std::function<std::optional<std::uint64_t>(std::string& why_unknown)> idle_milliseconds;
  // Stores the choice with the dashboard's other settings; false when it could not.
  std::function<bool(bool on, int minutes)> save;
};

struct IdleMining {
  bool on = false;
  int minutes = 10;  // at least 1
  IdleRun run;
  std::string why_unknown;  // why the idle time is unknown; empty while it is known
  std::string save_error;   // why the choice could not be stored; empty when it was
  IdleMiningDesktop desktop;
};

struct AppState;

// Draws the choice and what it is doing, and starts or stops mining as the rule says. Once per
// frame on the dashboard screen, after the Start/Stop button and the battery pause; `running` is
// the frame's reading, true also while a run is held on battery (either rule can hold mining).
void draw_idle_mining(AppState& app, bool running);
