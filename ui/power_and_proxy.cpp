#include "ui/power_and_proxy.h"

#include <imgui.h>

#include <algorithm>
#include <stdexcept>

#include "net/printable_text.h"
#include "net/proxy.h"
#include "ui/app_state.h"
#include "ui/mining_action.h"
#include "ui/widgets.h"

namespace {

bool machine_on_battery(const BatteryPauseSetting& pause) {
  return pause.on && pause.on_battery && pause.on_battery();
}

}  // namespace

bool mining_held(const AppState& app) { return app.battery_pause.rule.holding; }

void stop_mining(AppState& app) {
  app.engine.stop();
  app.battery_pause.rule.holding = false;
}

bool hold_start_on_battery(AppState& app) {
  if (!machine_on_battery(app.battery_pause)) return false;
  app.battery_pause.rule.holding = true;
  return true;
}

void draw_battery_pause(AppState& app) {
  BatteryPauseSetting& pause = app.battery_pause;
  if (ImGui::Checkbox("Pause on battery", &pause.on) && pause.save)
    pause.save_error = pause.save(pause.on) ? "" : "couldn't store this choice";
  if (!pause.save_error.empty()) {
    ImGui::SameLine();
    coloured_text(kErrorColour, pause.save_error);
  }
  switch (battery_pause_step(pause.rule, machine_on_battery(pause), app.engine.running.load())) {
    case PowerAction::pause:
      app.engine.stop();
      break;
    case PowerAction::resume:
      start_mining_clicked(app);
      break;
    case PowerAction::none:
      break;
  }
  if (pause.rule.holding) {
    ImGui::SameLine();
    coloured_text(kWarningColour, kStatusPausedOnBattery);
  }
}

void apply_proxy_setting(ProxySetting& proxy, bool store) {
  const std::string text = proxy.input;
  try {
    const proxy::ProxyChoice choice = proxy::parse_proxy_choice(text);
    const proxy::ActiveProxy active = proxy::resolve_proxy(choice);
    proxy::set_process_proxy(choice);
    proxy.error.clear();
    proxy.note = active.url.empty() ? ""
                                    : "through " + proxy::shown_proxy(active.url) +
                                          (choice.kind == proxy::ProxyChoice::Kind::environment
                                               ? " (" + active.source + ")"
                                               : "");
  } catch (const std::invalid_argument& error) {
    // Requests keep the last usable choice; the box says what is wrong with this one.
    proxy.error = printable_text(error.what());
    return;
  }
  if (!store || !proxy.save) return;
  if (proxy::shown_proxy(text) != printable_text(text)) {
    proxy.note += proxy.note.empty() ? "" : "; ";
    proxy.note += "not kept for the next start: it holds a password";
  } else if (!proxy.save(text)) {
    proxy.error = "couldn't store the proxy setting";
  }
}

void draw_proxy_setting(AppState& app) {
  ProxySetting& proxy = app.proxy;
  // A small button at the end of the line it is drawn on: the wallet column has no line to
  // spare at the default window size. The box and what it says open under it.
  const char* title = !proxy.error.empty() ? "Proxy (!)###proxy"
                      : proxy.note.empty() ? "Proxy###proxy"
                                           : "Proxy: on###proxy";
  const float width = ImGui::CalcTextSize("Proxy: on").x + 2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - width));
  if (ImGui::SmallButton(title)) ImGui::OpenPopup("proxy_popup");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", !proxy.error.empty() ? proxy.error.c_str()
                            : proxy.note.empty() ? "Requests go straight to the nodes."
                                                 : proxy.note.c_str());
  // The text is taken when it is whole: on Enter, when the box loses the keyboard, or when the
  // popup closes. Taken at every key, a half-typed address would be used by the requests made
  // meanwhile and stored as the setting.
  if (!ImGui::BeginPopup("proxy_popup")) {
    if (proxy.edited) apply_proxy_setting(proxy, true);
    proxy.edited = false;
    return;
  }
  label("Proxy:");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(360);
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool entered = ImGui::InputTextWithHint(
      "##proxy", "socks5h://host:port, http://host:port or none", proxy.input, sizeof proxy.input,
      ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::IsItemEdited()) proxy.edited = true;
  if (entered || (proxy.edited && ImGui::IsItemDeactivated())) {
    apply_proxy_setting(proxy, true);
    proxy.edited = false;
  }
  ImGui::TextDisabled(
      "Empty: https_proxy or all_proxy from the environment. \"none\": straight to the nodes.");
  if (!proxy.error.empty()) {
    coloured_text(kErrorColour, proxy.error);
  } else if (!proxy.note.empty()) {
    ImGui::TextDisabled("%s", proxy.note.c_str());
  }
  ImGui::EndPopup();
}
