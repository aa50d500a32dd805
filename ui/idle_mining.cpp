/*
 * Each call draws the setting, asks the desktop for the idle time, hands it to idle_run_step with
 * the run state kept in AppState, and starts or stops mining on the answer. The status line comes
 * last, from a second reading of the engine, so it can already reflect that action.
 */
#include "ui/idle_mining.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "net/printable_text.h"
#include "ui/app_state.h"
#include "ui/mining_action.h"
#include "ui/widgets.h"

namespace {

// "m:ss", short enough for the idle line to fit the wallet column.
std::string minutes_and_seconds(std::uint64_t milliseconds) {
  // Whole seconds, rounded down, and minutes don't roll over into hours: 125900 ms gives "2:05".
  const std::uint64_t seconds = milliseconds / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

void draw_choice(IdleMining& idle) {
  bool changed = ImGui::Checkbox("Mine only while idle (after", &idle.on);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  // InputInt stands left of the || so that it runs even when the checkbox changed; the other way
  // round the box would vanish for that frame.
  changed = ImGui::InputInt("##idle_mining_minutes", &idle.minutes, 1, 10) || changed;
  idle.minutes = std::clamp(idle.minutes, 1, 24 * 60);
  ImGui::SameLine();
  ImGui::TextUnformatted("min)");
  if (changed && idle.desktop.save) {
    idle.save_error = idle.desktop.save(idle.on, idle.minutes) ? "" : "couldn't store this choice";
  }
}

}  // namespace

void draw_idle_mining(AppState& app, bool running) {
  IdleMining& idle = app.idle_mining;
  // Read before draw_choice, which can flip idle.on, to catch the frame of switching off.
  const bool was_on = idle.on;
  draw_choice(idle);
  if (!idle.save_error.empty()) coloured_text(kErrorColour, idle.save_error);

  if (!idle.on) {
    // Switched off: a run the rule started ends with it; the user's own runs are theirs.
    if (was_on && idle.run.started_by_idle && running) stop_mining(app);
    // Repeated each frame while off, so switching on begins with a fresh IdleRun; it must follow
    // the stop check, which reads the old one.
    idle.run = IdleRun{};
    return;
  }

  std::optional<std::uint64_t> idle_ms;
  if (idle.desktop.idle_milliseconds) idle_ms = idle.desktop.idle_milliseconds(idle.why_unknown);
  if (idle_ms) idle.why_unknown.clear();
  const std::uint64_t threshold = idle_threshold_ms(idle.minutes);
  switch (idle_run_step(idle.run, running, idle_ms, threshold)) {
    case IdleAction::start:
      start_mining_clicked(app);
      break;
    case IdleAction::stop:
      stop_mining(app);
      break;
    case IdleAction::none:
      break;
  }

  // Read anew because the step above may have changed it; a held run counts as running here.
  const bool now_running = app.engine.running.load() || mining_held(app);
  if (!idle_ms) {
    coloured_text(kWarningColour, "idle time unknown: " + printable_text(idle.why_unknown.empty()
                                                                             ? "no desktop session"
                                                                             : idle.why_unknown));
  } else if (now_running && idle.run.started_by_idle) {
    label_value("Idle mining:", "mining (idle)");
  } else if (now_running) {
    label_value("Idle mining:", "mining (started by hand)");
  } else {
    label_value("Idle mining:", "waiting for idle");
    ImGui::SameLine();
    ImGui::TextDisabled("(idle %s of %s)", minutes_and_seconds(*idle_ms).c_str(),
                        minutes_and_seconds(threshold).c_str());
  }
}
