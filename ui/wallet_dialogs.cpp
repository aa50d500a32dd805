/*
 * Draws the wallet's modal dialogs with Dear ImGui, where each function runs once a frame, shows
 * the current AppState and passes clicks on to the action functions. For most dialogs a flag in
 * that state says whether they should be up: an action clears it, and the drawing code then closes
 * the popup. Boxes holding secrets are wiped in two places, the state's own buffer and the GUI
 * library's editing copy. The key's timers advance only when draw_private_key_section runs, so it
 * has to be called every frame, even with its windows closed.
 */
#include "ui/wallet_dialogs.h"

#include <imgui.h>

#include <cmath>

#include "net/account_api.h"
#include "net/printable_text.h"
#include "ui/gui_secrets.h"
#include "ui/send_action.h"
#include "ui/wallet_dialog_actions.h"
#include "ui/widgets.h"

namespace {

// Dialogs open in the middle of the display.
void centre_next_window() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // Applies to the next window begun, so it is called just before BeginPopupModal. Set every
  // frame, it follows a resized display; the 0.5 pivot puts the window's middle, not its corner,
  // on the point.
  ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
}

std::int64_t units_of(double krdn) {
  // Rounds because decimal fractions are inexact as doubles: at 100 units to the coin, 0.29 gives
  // 28.999999999999996, which a bare cast would cut to 28.
  return static_cast<std::int64_t>(std::llround(krdn * static_cast<double>(kUnitsPerKrdn)));
}

void message_line(const std::string& message) {
  if (!message.empty()) wrapped_text(printable_text(message));
}

}  // namespace

void draw_send_review(AppState& app) {
  const char* title = "Confirm send";
  SendReview& review = app.send_review;
  // The review is requested through the flag, and IsPopupOpen keeps it from being opened anew each
  // frame. The flag must be false once the dialog is answered, or the next frame opens it again.
  if (review.open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
  centre_next_window();
  if (!ImGui::BeginPopupModal(title, nullptr, kDialogFlags)) return;
  const std::int64_t fee = units_of(node_api::kTransferFee);
  // Added as whole units, so the total shown is exact.
  const std::int64_t total = review.amount.units + fee;
  label("To:");
  ImGui::TextUnformatted(review.recipient.address.c_str());
  if (!review.recipient.local_wallet.empty())
    label_value("Local wallet:", printable_text(review.recipient.local_wallet));
  if (!review.recipient.contact.empty())
    label_value("Contact:", printable_text(review.recipient.contact));
  ImGui::Separator();
  label_value("Amount:", units_text(review.amount.units) + " KRDN");
  label_value("Fee:", units_text(fee) + " KRDN");
  label_value("Total:", units_text(total) + " KRDN");
  // Sending the entire spendable balance leaves minus the fee here. That only brings up the
  // warning; the Send button still works.
  const std::int64_t after = units_of(review.spendable) - total;
  label_value("Spendable after:", units_text(after) + " KRDN");
  if (after < 0)
    coloured_text(kWarningColour, "More than the spendable balance: the send will be refused.");
  ImGui::Separator();
  // Only a click sends: the library's keyboard navigation is off, so Enter activates nothing.
  if (ImGui::Button("Send", ImVec2(120, 0))) {
    send_confirmed(app);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(120, 0)) || escape_pressed()) {
    send_cancelled(app);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_private_key_section(AppState& app) {
  const auto now = std::chrono::steady_clock::now();
  // Taken before the tick, which may hide the key; the difference shows that the timer did it.
  const bool was_shown = app.show_private_key;
  const auto clipboard = [] {
    const char* text = ImGui::GetClipboardText();
    // The library may return null, from which a string_view must not be built.
    return std::string_view(text != nullptr ? text : "");
  };
  // Emptying the clipboard also wipes the platform's copies of what it held (gui_input.h).
  if (key_reveal_tick(app, clipboard, now)) ImGui::SetClipboardText("");
  // Hidden by its timer: a click into the box gave the GUI library its own copy of the key.
  if (was_shown && !app.show_private_key) wipe_gui_text_state();

  KeyReveal& reveal = app.key_reveal;
  const char* title = "Reveal private key";
  // The key shows in a window of its own over the dashboard, so the wallet column keeps its
  // size and every other control stays where it was.
  const char* key_title = "Private key";
  if (ImGui::Button("Reveal private key") && !app.show_private_key) {
    // Set before draw_password_dialog runs below, which closes the popup in this same frame if
    // asking is false.
    reveal.asking = true;
    reveal.message.clear();
    ImGui::OpenPopup(title);
  }
  // A password accepted at the end of this function sets the flag, so the key window opens in the
  // next frame.
  if (app.show_private_key && !ImGui::IsPopupOpen(key_title)) ImGui::OpenPopup(key_title);
  centre_next_window();
  if (ImGui::BeginPopupModal(key_title, nullptr, kDialogFlags)) {
    if (app.show_private_key) {
      coloured_text(kWarningColour, "Never share this with anyone.");
      // Text width, padding on both sides and 4 pixels to spare, so the whole key shows without
      // scrolling.
      ImGui::SetNextItemWidth(ImGui::CalcTextSize(app.private_key_hex.c_str()).x +
                              2 * ImGui::GetStyle().FramePadding.x + 4);
      // The size counts the terminating null: 64 hex digits make 65. Read-only, so the string is
      // not edited through data().
      ImGui::InputText("##privkey", app.private_key_hex.data(), app.private_key_hex.size() + 1,
                       ImGuiInputTextFlags_ReadOnly | kSecretBoxFlags);
      if (ImGui::Button("Copy")) {
        ImGui::SetClipboardText(app.private_key_hex.c_str());
        key_copied(reveal, app.private_key_hex, now);
      }
      ImGui::SameLine();
      // Rounded down, so the last second reads 0. It cannot go negative: the tick above used the
      // same now and has already hidden an expired key.
      const auto left =
          std::chrono::duration_cast<std::chrono::seconds>(kKeyShownFor - (now - reveal.shown_at));
      // The button stands left of ||, so it is drawn even in the frame where Escape is pressed.
      const bool hide = ImGui::Button("Hide") || escape_pressed();
      ImGui::SameLine();
      ImGui::TextDisabled("hides in %llds", static_cast<long long>(left.count()));
      if (hide) hide_private_key(app);
      // A click into the box gave the GUI library its own copy of the key.
      if (!app.show_private_key) wipe_gui_text_state();
    }
    // Also closes the window when the timer, not a click, hid the key.
    if (!app.show_private_key) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  draw_password_dialog({title, "The wallet's password, to show its private key:", "Reveal"},
                       reveal.password, reveal.asking, reveal.message,
                       [&] { reveal_with_password(app, now); });
}

// Shared by dialogs that ask for a password. The array reference keeps the size, so sizeof gives
// 128 and not that of a pointer. The entered callback decides the outcome: clearing asking closes
// the dialog, leaving it true keeps it up with the message.
void draw_password_dialog(const PasswordDialog& dialog, char (&password)[128], bool& asking,
                          const std::string& message, const std::function<void()>& entered) {
  centre_next_window();
  if (!ImGui::BeginPopupModal(dialog.title, nullptr, kDialogFlags)) return;
  ImGui::TextUnformatted(dialog.prompt);
  // Only in the first frame; repeated, it would keep pulling the focus back to the box.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool enter = ImGui::InputText(
      "##dialog_password", password, sizeof password,
      ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue | kSecretBoxFlags);
  if (ImGui::Button(dialog.button, ImVec2(120, 0)) || enter) {
    entered();
    wipe_gui_text_state();
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(120, 0)) || escape_pressed()) {
    wipe_text_box(password);
    wipe_gui_text_state();
    asking = false;
  }
  if (!message.empty()) coloured_text(kErrorColour, printable_text(message));
  if (!asking) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void centre_dialog() { centre_next_window(); }

// With repeat off, a held Escape counts once and does not go on to close the next dialog.
bool escape_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

void draw_change_password(AppState& app) {
  PasswordChange& form = app.password_change;
  const char* title = "Change password";
  if (ImGui::Button("Change password")) {
    form.open = true;
    form.message.clear();
    ImGui::OpenPopup(title);
  }
  // After a success the dialog is gone, so its message appears beside the button; Cancel empties
  // it.
  if (!form.open && !form.message.empty()) {
    ImGui::SameLine();
    ImGui::TextUnformatted(form.message.c_str());
  }
  centre_next_window();
  if (!ImGui::BeginPopupModal(title, nullptr, kDialogFlags)) return;
  const ImGuiInputTextFlags secret = ImGuiInputTextFlags_Password | kSecretBoxFlags;
  ImGui::Text("Wallet '%s'", printable_text(app.wallet_name).c_str());
  ImGui::InputText("Current password", form.current, sizeof form.current, secret);
  ImGui::InputText("New password", form.next, sizeof form.next, secret);
  ImGui::InputText("Confirm new password", form.confirm, sizeof form.confirm, secret);
  if (ImGui::Button("Change", ImVec2(120, 0))) change_password_from_form(app);
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(120, 0)) || escape_pressed()) {
    wipe_text_box(form.current);
    wipe_text_box(form.next);
    wipe_text_box(form.confirm);
    form.open = false;
    form.message.clear();
  }
  if (form.open && !form.message.empty()) coloured_text(kErrorColour, form.message);
  // Serves both a successful change and Cancel, in the frame where either happens.
  if (!form.open) {
    wipe_gui_text_state();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_address_book(AppState& app) {
  AddressBookDialog& book = app.address_book;
  const char* title = "Address book";
  if (ImGui::Button("Contacts")) {
    book.open = true;
    // Cleared before the reload, which may set an error that has to stay visible.
    book.message.clear();
    reload_contacts(app);
    ImGui::OpenPopup(title);
  }
  centre_next_window();
  if (!ImGui::BeginPopupModal(title, nullptr, kDialogFlags)) return;
  if (book.contacts.empty()) ImGui::TextDisabled("No contacts yet.");
  // Removal waits until the loop is over, because it reloads the vector being walked.
  std::string removed;
  for (const Contact& contact : book.contacts) {
    // Gives the Use and Remove buttons of each row their own IDs; the labels alone would clash.
    ImGui::PushID(contact.name.c_str());
    if (ImGui::SmallButton("Use")) {
      set_text_box(app.send_to_input, contact.name);
      book.open = false;
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Remove")) removed = contact.name;
    ImGui::SameLine();
    ImGui::Text("%s  %s", contact.address.c_str(), contact.name.c_str());
    ImGui::PopID();
  }
  if (!removed.empty()) remove_contact_clicked(app, removed);
  ImGui::Separator();
  ImGui::SetNextItemWidth(160);
  ImGui::InputText("Name", book.name, sizeof book.name);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(380);
  ImGui::InputText("Address", book.address, sizeof book.address);
  if (ImGui::Button("Add contact", ImVec2(120, 0))) add_contact_from_form(app);
  ImGui::SameLine();
  if (ImGui::Button("Close", ImVec2(120, 0)) || escape_pressed()) book.open = false;
  message_line(book.message);
  if (!book.open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void draw_history_export(AppState& app) {
  // The path shows whole in a window of its own: the history column is too narrow for it, and a
  // path has no blanks to wrap at.
  const char* title = "Export CSV";
  if (ImGui::SmallButton("Export CSV")) {
    // The file is written once, on the click; later frames only show the stored result, and the
    // popup's own state keeps the window up.
    export_history_clicked(app);
    ImGui::OpenPopup(title);
  }
  centre_next_window();
  if (!ImGui::BeginPopupModal(title, nullptr, kDialogFlags)) return;
  ImGui::TextUnformatted(printable_text(app.history_export_message).c_str());
  if (ImGui::Button("Close", ImVec2(120, 0)) || escape_pressed()) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
