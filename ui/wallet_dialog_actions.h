#pragma once
// What the wallet dialogs do, apart from drawing: reveal the private key behind the password,
// hide it and take it off the clipboard in time, change the password, keep the address book.
#include <chrono>
#include <functional>
#include <string_view>

#include "ui/app_state.h"

using SteadyTime = std::chrono::steady_clock::time_point;

// Why the open wallet's file does not open to the open wallet with `password`, as a message;
// empty when it does. The file could have been swapped since the wallet was opened, so a secret
// is shown only for the wallet's own key.
std::string open_wallet_password_problem(const AppState& app, const char* password);

// Unlocks the open wallet's file with key_reveal.password; when it opens and is the open
// wallet, private_key_hex and show_private_key reveal the key from `now`. The password box is
// wiped either way; key_reveal.message says why a reveal failed.
void reveal_with_password(AppState& app, SteadyTime now);

// Hides the key: show_private_key false, the key text wiped.
void hide_private_key(AppState& app);

// Remembers that the key text was put on the clipboard at `now`.
void key_copied(KeyReveal& reveal, std::string_view key, SteadyTime now);

// How long a copied key stays on the clipboard: kKeyOnClipboardFor, or the shorter time the
// test variable kKeyOnClipboardVariable gives.
std::chrono::seconds key_on_clipboard_for();

// One frame of the reveal's clocks: hides the key kKeyShownFor after it was revealed. Returns
// true when the clipboard must be emptied now: key_on_clipboard_for() after a copy, if the
// clipboard still holds the copied key (anything the user copied since is left alone). The
// clipboard is read through `clipboard_text` only then, once per copy: every read is a request
// to the program that owns the clipboard, and a busy owner that misses one loses its content.
bool key_reveal_tick(AppState& app, const std::function<std::string_view()>& clipboard_text,
                     SteadyTime now);

// The change-password form: checks the new password as the create form does, re-encrypts the
// wallet file (change_wallet_password, wallet/wallet.h), wipes the three boxes on success and
// closes the form; password_change.message says what happened.
void change_password_from_form(AppState& app);

// Reads the address book into address_book.contacts; a file that cannot be read sets the
// dialog's message.
void reload_contacts(AppState& app);

// Adds the name and address typed in the dialog; clears the boxes on success.
void add_contact_from_form(AppState& app);

// Removes the contact `name`.
void remove_contact_clicked(AppState& app, const std::string& name);

// Where the history export of the open wallet goes: history_<wallet name>.csv in the wallet
// folder.
std::string history_export_path(const AppState& app);

// Writes every history record the dashboard holds (tx_records, not the grouped lines) to
// history_export_path (owner-only, replaced whole); history_export_message says how many and
// where ("Saved <n> records to <path>"), or why it failed.
void export_history_clicked(AppState& app);
