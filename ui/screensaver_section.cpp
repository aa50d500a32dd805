// The screensaver section at the end of the mining panel.
#include <imgui.h>

#include "ui/dashboard_ui.h"
#include "ui/screensaver_installer.h"
#include "ui/widgets.h"

void draw_screensaver_section(AppState& app) {
  label("Screensaver");
  ImGui::InputInt("Idle minutes", &app.idle_minutes, 1, 100);
  if (app.idle_minutes < 1) app.idle_minutes = 1;
  const std::string install_text(install_button_text(app.screensaver_desktop));
  if (ImGui::Button(install_text.c_str()))
    app.screensaver_message =
        install_screensaver(app.screensaver_desktop, app.idle_minutes, &app.screensaver_details);
  if (app.screensaver_desktop.remove) {
    ImGui::SameLine();
    if (ImGui::Button("Remove")) {
      app.screensaver_message = app.screensaver_desktop.remove();
      app.screensaver_details.clear();
    }
  }
  if (app.screensaver_message.empty()) return;
  // The copy's path and the autostart entry take several lines: they wait under the pointer.
  if (app.screensaver_details.empty()) {
    wrapped_text(app.screensaver_message);
    return;
  }
  wrapped_text(app.screensaver_message + " (details)");
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40);
    ImGui::TextUnformatted(app.screensaver_details.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
}
