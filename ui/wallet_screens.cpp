// Screens 0 and 1: choosing and unlocking a wallet, creating one.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "ui/dashboard_ui.h"
#include "ui/gui_secrets.h"
#include "ui/recovery_actions.h"
#include "ui/wallet_forms.h"
#include "ui/widgets.h"

namespace {

// The true asks for key repeat: Enter held down reports a press again at the repeat rate.
bool enter_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true); }

}  // namespace

void wallet_message_line(const AppState& app) {
  if (app.wallet_message.empty()) return;
  ImGui::Spacing();
  wrapped_coloured_text(kErrorColour, app.wallet_message);
}

void draw_wallet_chooser(AppState& app) {
  // Size and position apply to the next window begun, so this has to precede Begin.
  centre_fixed_window(520, 460);
  ImGui::Begin("Lumora KORDAN -- Wallet", nullptr, kFixedWindowFlags);
  centred_logo_line(56);

  ImGui::InputText("Wallet directory", app.wallet_dir_input, sizeof app.wallet_dir_input);
  if (ImGui::Button("Apply directory")) {
    app.wallet_dir = app.wallet_dir_input;
    // The old index refers to the previous directory's list. With -1 the range check below hides
    // the password box until a row is clicked.
    app.selected_wallet = -1;
    app.refresh_wallet_list();
  }
  ImGui::Separator();

  if (app.wallet_names.empty()) {
    ImGui::TextDisabled("No local wallets found.");
  } else {
    label("Local wallets:");
    for (int i = 0; i < static_cast<int>(app.wallet_names.size()); ++i) {
      // The row number goes into the widget's ID, which would otherwise come from the name alone.
      ImGui::PushID(i);
      if (ImGui::Selectable(app.wallet_names[i].c_str(), app.selected_wallet == i))
        select_wallet(app, i);
      ImGui::PopID();
    }
  }
  ImGui::Separator();

  // Checked after the list is drawn, so a row clicked in this frame gets its password box at once,
  // and the index is known to be in range before it is used.
  if (app.selected_wallet >= 0 && app.selected_wallet < static_cast<int>(app.wallet_names.size())) {
    label("Password for '" + app.wallet_names[app.selected_wallet] + "':");
    // The focus request acts on the next widget, so it stands directly before the password box.
    // Clearing the flag makes it happen once; otherwise the box would take the keyboard back in
    // every frame.
    if (app.focus_password_box) {
      ImGui::SetKeyboardFocusHere();
      app.focus_password_box = false;
    }
    ImGui::InputText("##password", app.password_input, sizeof app.password_input,
                     ImGuiInputTextFlags_Password | kSecretBoxFlags);
    const bool clicked = ImGui::Button("Unlock & Continue");
    if (clicked || enter_pressed()) unlock_selected_wallet(app);
  }

  ImGui::Spacing();
  if (ImGui::Button("+ Create new wallet")) switch_wallet_screen(app, kScreenCreateWallet);
  ImGui::SameLine();
  if (ImGui::Button("Restore from phrase")) open_restore_form(app, RestoreKind::phrase);
  ImGui::SameLine();
  if (ImGui::Button("Import key")) open_restore_form(app, RestoreKind::key);
  // Drawn after the buttons, so a failed unlock shows its reason in the same frame.
  wallet_message_line(app);
  ImGui::End();
}

void draw_create_wallet(AppState& app) {
  centre_fixed_window(460, 260);
  ImGui::Begin("Lumora KORDAN -- Create Wallet", nullptr, kFixedWindowFlags);
  centred_logo_line(40);

  ImGui::InputText("Name", app.new_wallet_name_input, sizeof app.new_wallet_name_input);
  // This is the same buffer the chooser's password box edits, which is why moving between the
  // screens wipes it.
  ImGui::InputText("Password", app.password_input, sizeof app.password_input,
                   ImGuiInputTextFlags_Password | kSecretBoxFlags);
  ImGui::InputText("Confirm password", app.confirm_input, sizeof app.confirm_input,
                   ImGuiInputTextFlags_Password | kSecretBoxFlags);

  // Enter submits the form from any of its boxes, as it unlocks on the first screen; held down
  // it submits once.
  if (ImGui::Button("Create") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))
    create_wallet_from_form(app);
  ImGui::SameLine();
  if (ImGui::Button("Back")) switch_wallet_screen(app, kScreenChooseWallet);
  wallet_message_line(app);
  ImGui::End();
}
