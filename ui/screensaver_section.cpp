// The screensaver section at the end of the mining panel.
#include <imgui.h>

#include "ui/dashboard_ui.h"
#include "ui/screensaver_installer.h"
#include "ui/widgets.h"

void draw_screensaver_section(AppState& app) {
  label("Screensaver");
  ImGui::InputInt("Idle minutes", &app.idle_minutes, 1, 100);
  if (app.idle_minutes < 1) app.idle_minutes = 1;
  if (ImGui::Button("Set as Windows screensaver"))
    app.screensaver_message = install_screensaver(app.screensaver_desktop, app.idle_minutes);
  if (!app.screensaver_message.empty()) wrapped_text(app.screensaver_message);
}
