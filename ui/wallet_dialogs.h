#pragma once
// The mining panel's wallet dialogs, drawn where their buttons sit. Main thread, inside a GUI
// frame.
#include "ui/app_state.h"

// The confirmation of a checked send (send_action.h): recipient, the wallet or contact it names,
// amount, fee, total and the spendable balance after; "Send" and "Cancel". Enter does not
// confirm: only a click on "Send" does; Escape cancels.
void draw_send_review(AppState& app);

// "Reveal private key" (asks the wallet's password first), the revealed key with "Copy" and
// "Hide"; hides itself after 60 s and takes a copied key off the clipboard after 30 s.
void draw_private_key_section(AppState& app);

// "Change password" and its dialog.
void draw_change_password(AppState& app);

// "Contacts" and the address-book dialog.
void draw_address_book(AppState& app);

// "Export CSV" under the history list, and where the last export went.
void draw_history_export(AppState& app);
