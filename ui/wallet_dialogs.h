#pragma once
// The mining panel's wallet dialogs, drawn where their buttons sit. Main thread, inside a GUI
// frame.
#include <imgui.h>

#include <functional>
#include <string>

#include "ui/app_state.h"

// Dialogs open in the middle of the display, sized to what they hold, and stay there.
inline constexpr ImGuiWindowFlags kDialogFlags =
    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;

// Places the next dialog in the middle of the display.
void centre_dialog();

// Whether Escape was pressed in this frame (it cancels a dialog).
bool escape_pressed();

// The texts of a password dialog in front of a secret.
struct PasswordDialog {
  const char* title;   // the popup's title; the caller opens it
  const char* prompt;  // the line above the box
  const char* button;  // the button that shows the secret
};

// The popup `dialog.title` while it is open: the prompt, a password box on `password`, the button
// and "Cancel", and `message` (why the last try failed) under them. `entered` runs in the frame
// the button is clicked or Enter pressed; it checks the password and wipes the box. "Cancel" and
// Escape wipe the box and clear `asking`; the popup closes once `asking` is false.
void draw_password_dialog(const PasswordDialog& dialog, char (&password)[128], bool& asking,
                          const std::string& message, const std::function<void()>& entered);

// The confirmation of a checked send (send_action.h): recipient, the wallet or contact it names,
// amount, fee, total and the spendable balance after; "Send" and "Cancel". Enter does not
// confirm: only a click on "Send" does; Escape cancels.
void draw_send_review(AppState& app);

// "Reveal private key" (asks the wallet's password first), the revealed key with "Copy" and
// "Hide"; hides itself after 60 s and takes a copied key off the clipboard after 30 s.
void draw_private_key_section(AppState& app);

// "Show recovery phrase" (asks the wallet's password first), the 24 words in a grid with "I
// wrote them down" (the check of three words) and "Hide"; hides itself after 60 s. The words
// are never put on the clipboard.
void draw_recovery_phrase_section(AppState& app);

// "Change password" and its dialog.
void draw_change_password(AppState& app);

// "Contacts" and the address-book dialog.
void draw_address_book(AppState& app);

// "Export CSV" under the history list, and where the last export went.
void draw_history_export(AppState& app);
