#pragma once
// Desktop notifications from the dashboard: the planner's notices (ui/notification_planner.h)
// handed to the desktop's notification service, unless the user turned them off.
#include <cstdint>
#include <functional>
#include <string>

#include "mining/engine.h"
#include "ui/notification_planner.h"

// What the dashboard needs from the desktop for them (filled by the runner from the platform).
struct NoticeDesktop {
  // Shows one notification; returns at once (the platform sends it in the background).
  std::function<void(const Notice&)> show;
  // Stores the choice with the dashboard's other settings; false when it could not.
  std::function<bool(bool on)> save;
};

struct DesktopNotices {
  bool on = true;
  NotificationPlanner planner;
  NoticeDesktop desktop;
  std::string save_error;  // why the choice could not be stored; empty when it was

  std::string address;                   // the wallet the planner is about
  std::uint64_t history_polls_seen = 0;  // AppState::history_polls when last looked at
  std::uint64_t refusals_seen = 0;       // AppState::transfers_refused when last looked at
};

struct AppState;

// Once per frame on the dashboard screen: hands the planner what changed (a new history poll, a
// refused transfer, the miner's blocks) and shows what it decides.
void update_desktop_notices(AppState& app, const MiningSnapshot& snap);

// The on/off box, saved at once when clicked.
void draw_notices_setting(AppState& app);
