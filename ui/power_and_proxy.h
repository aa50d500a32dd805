#pragma once
// Two dashboard settings beside the node settings: "Pause on battery" (mining holds while the
// machine runs on battery and resumes on mains power; the rule is mining/battery_pause.h) and
// "Proxy" (how requests reach the nodes; net/proxy.h). Both are kept with the dashboard's other
// settings by the runner's desktop functions.
#include <functional>
#include <string>

#include "mining/battery_pause.h"

struct BatteryPauseSetting {
  bool on = true;
  BatteryPause rule;
  std::string save_error;  // why the choice could not be stored; empty when it was
  // Filled by the runner: whether the machine runs on battery now, and storing the choice.
  std::function<bool()> on_battery;
  std::function<bool(bool on)> save;
};

struct ProxySetting {
  char input[256] = {};  // "" the environment's proxy, "none" no proxy, else a proxy URL
  std::string error;     // why the box's text is not used; empty when it is
  std::string note;      // said under the box (where the proxy comes from, or why it is not kept)
  bool edited = false;   // typed in since the box's text was last applied
  // Filled by the runner: storing the box's text (false when it could not).
  std::function<bool(const std::string& text)> save;
};

struct AppState;

// True while a run is wanted but held by the battery: the mining panel shows Stop then.
bool mining_held(const AppState& app);

// Stops mining and drops a hold, for Stop and for the idle rule.
void stop_mining(AppState& app);

// Called by a start: true (and the run held) when it must wait for mains power.
bool hold_start_on_battery(AppState& app);

// The checkbox and the state line; pauses and resumes mining as the rule says. Once per frame.
void draw_battery_pause(AppState& app);

// Uses the box's text for every request (net/proxy.h) when it is valid, or says why not.
// `store` also keeps it with the settings (never a text with a password in it).
void apply_proxy_setting(ProxySetting& proxy, bool store);

// A "Proxy" button at the end of the current line that opens the box; the button says whether a
// proxy is in use or the box's text is refused. Disabled while mining, as the node list is.
void draw_proxy_setting(AppState& app);
