#pragma once
// What the two wallet screens do when the user confirms them, apart from drawing.
#include <string>
#include <string_view>

#include "ui/app_state.h"

// The first problem of the create form, checked in this order: an empty name; password and
// confirmation of different lengths; an empty password; password and confirmation differing;
// a password shorter than 8 bytes. Empty when the form can be submitted.
std::string create_form_problem(std::string_view name, std::string_view password,
                                std::string_view confirm);

// Unlocks the selected wallet with the password box. On success the wallet is open, the
// dashboard is next and the password box is wiped; on failure wallet_message says why and
// nothing else changes.
void unlock_selected_wallet(AppState& app);

// Checks the create form and creates the wallet. On success the wallet is open, its recovery
// phrase page is next (begin_backup_after_create, ui/recovery_actions.h) and both password boxes
// are wiped; otherwise wallet_message says why.
void create_wallet_from_form(AppState& app);

// After a successful unlock or create: the wallet is the state's, the dashboard is next, and
// backup_pending says whether its phrase was ever checked.
void open_wallet(AppState& app, Wallet wallet, std::string name);

// Moves between the wallet screens (chooser, create form, restore form): the password boxes,
// which those screens share, and the GUI library's copy of the last edited box are wiped, so a
// password typed in one form never shows up in another; wallet_message is emptied.
void switch_wallet_screen(AppState& app, Screen screen);

// A click on the chooser's row `index`: it becomes the selection and the keyboard goes to its
// password box (focus_password_box). A password typed for another wallet is wiped.
void select_wallet(AppState& app, int index);
