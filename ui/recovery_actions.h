#pragma once
// What the recovery-phrase pages and the restore form do, apart from drawing: show a wallet's 24
// words, check three of them, remember a skipped check, and make a wallet of a phrase or key
// typed back in. Main thread only.
#include <array>
#include <chrono>
#include <string>

#include "ui/app_state.h"

// After a successful create: the wallet is marked as having no backup
// (wallet/backup_reminder.h) and its phrase page comes before the dashboard.
void begin_backup_after_create(AppState& app);

// Puts the open wallet's 24 words into phrase.words; the check is not started.
void show_recovery_phrase(AppState& app);

// Takes the words off the screen: the words, the answers and the password box are wiped, the
// check ends.
void hide_recovery_phrase(AppState& app);

// The word positions (from 0, ascending, all different) the check asks for: random, or those
// kPhraseCheckVariable gives when it holds three valid numbers.
std::array<int, kPhraseCheckWords> phrase_check_positions();

// "I wrote them down": the check asks for three words.
void start_phrase_check(PhraseView& phrase);

// "Check": true when each answer names the word asked for (forgiving in form, as a typed phrase
// is). Then the backup mark is cleared, the words are hidden, and after a create the dashboard
// is next. Otherwise phrase.message names the first wrong word and its box is emptied.
bool check_phrase_answers(AppState& app);

// "Skip": the words are hidden, the backup mark stays, the dashboard is next.
void skip_phrase_check(AppState& app);

// "Show recovery phrase": with phrase.password the wallet's file must open to the open wallet's
// own key; then the words are shown from `now`. The password box is wiped either way;
// phrase.password_message says why it failed.
void show_phrase_with_password(AppState& app, std::chrono::steady_clock::time_point now);

// One frame of the phrase's clock: a phrase shown on request is hidden kKeyShownFor after it was
// shown. Returns true when it was hidden now.
bool phrase_tick(AppState& app, std::chrono::steady_clock::time_point now);

// "Restore" / "Import": checks the name and the passwords as the create form does, reads the
// phrase or key from the form, writes the new wallet (restore_wallet, wallet/wallet.h) and opens
// it. On success the secret and both password boxes are wiped; a wallet imported from a key is
// marked as having no backup, one restored from its phrase is not. wallet_message says why it
// failed; a refused phrase or key leaves the form as it was typed.
void restore_wallet_from_form(AppState& app);

// Opens the restore form for a phrase or a key, from the first screen.
void open_restore_form(AppState& app, RestoreKind kind);

// Leaves the restore form for the first screen; the secret and the password boxes are wiped.
void leave_restore_form(AppState& app);
