/*
 * Takes a wallet's recovery phrase through showing, checking and hiding, and turns a typed phrase
 * or hex key back into a wallet. After creation the phrase is shown and some of its words are
 * asked for; right answers clear the pending backup, a skip leaves it. On request the phrase
 * appears after the password and phrase_tick hides it again. These paths share app.phrase:
 * show_recovery_phrase must have filled its words before check_phrase_answers can compare, and
 * hide_recovery_phrase wipes them.
 */
#include "ui/recovery_actions.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "ui/gui_secrets.h"
#include "ui/wallet_dialog_actions.h"
#include "ui/wallet_forms.h"
#include "wallet/backup_reminder.h"
#include "wallet/key_seed.h"
#include "wallet/recovery_phrase.h"
#include "wallet/wallet.h"

namespace {

// Word `position` (from 0) of a phrase of single spaces.
std::string_view word_at(std::string_view words, int position) {
  // Drops one word and its space per step: in "a b c", position 1 leaves "b c" and gives "b". Too
  // few words give an empty view; the last word has no space after it, so substr takes the rest.
  for (int i = 0; i < position; ++i) {
    const std::size_t space = words.find(' ');
    if (space == std::string_view::npos) return {};
    words.remove_prefix(space + 1);
  }
  return words.substr(0, words.find(' '));
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank_or_line_break(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank_or_line_break(text.back())) text.remove_suffix(1);
  return text;
}

void wipe_answers(PhraseView& phrase) {
  for (auto& answer : phrase.answers) wipe_text_box(answer);
}

// Three positions from kPhraseCheckVariable, or false when it does not hold three different
// numbers from 1 to 24 separated by commas.
bool positions_from_variable(std::array<int, kPhraseCheckWords>& positions) {
  const char* text = std::getenv(kPhraseCheckVariable);
  if (text == nullptr) return false;
  const char* at = text;
  const char* end = text + std::strlen(text);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    int number = 0;
    // from_chars skips no blanks, so "3, 7,12" is refused, while "3,7,12" becomes the positions 2,
    // 6 and 11.
    const auto [last, error] = std::from_chars(at, end, number);
    if (error != std::errc() || number < 1 || number > static_cast<int>(kRecoveryPhraseWords))
      return false;
    positions[i] = number - 1;
    at = last;
    if (i + 1 < positions.size()) {
      if (at == end || *at != ',') return false;
      ++at;
    }
  }
  // Sorting brings equal numbers side by side, which adjacent_find needs. The `at == end` test
  // below refuses anything after the last number.
  std::sort(positions.begin(), positions.end());
  return at == end && std::adjacent_find(positions.begin(), positions.end()) == positions.end();
}

}  // namespace

void show_recovery_phrase(AppState& app) {
  KeySeed seed = key_seed_of(app.wallet.key.get());
  // The old phrase is wiped before it is replaced, as assignment does not promise to clear the old
  // characters.
  wipe_string(app.phrase.words);
  app.phrase.words = recovery_phrase_of(seed);
  OPENSSL_cleanse(seed.data(), seed.size());
  app.phrase.checking = false;
  app.phrase.message.clear();
}

void hide_recovery_phrase(AppState& app) {
  PhraseView& phrase = app.phrase;
  wipe_string(phrase.words);
  wipe_answers(phrase);
  wipe_text_box(phrase.password);
  phrase.checking = false;
  phrase.shown_on_request = false;
  phrase.asking = false;
  phrase.message.clear();
  // A click into a box gave the GUI library its own copy of what was typed there.
  wipe_gui_text_state();
}

void begin_backup_after_create(AppState& app) {
  try {
    mark_backup_pending(app.wallet_dir, app.wallet_name);
  } catch (const std::exception& error) {
    // The wallet exists: its phrase is shown all the same, only a skip would not be remembered.
    app.phrase.message = error.what();
  }
  app.backup_pending = true;
  show_recovery_phrase(app);
  app.screen = kScreenRecoveryPhrase;
}

std::array<int, kPhraseCheckWords> phrase_check_positions() {
  std::array<int, kPhraseCheckWords> positions{};
  if (positions_from_variable(positions)) return positions;
  std::size_t chosen = 0;
  while (chosen < positions.size()) {
    unsigned char byte = 0;
    if (RAND_bytes(&byte, 1) != 1) byte = static_cast<unsigned char>(std::rand());
    // 240 is the largest multiple of 24 below 256: every position equally likely.
    if (byte >= 240) continue;
    // Byte 53 gives position 5, the sixth word.
    const int position = byte % static_cast<int>(kRecoveryPhraseWords);
    // Only the first `chosen` slots are searched: the others still hold 0 and would make position
    // 0 look taken.
    if (std::find(positions.begin(), positions.begin() + chosen, position) !=
        positions.begin() + chosen)
      continue;
    positions[chosen++] = position;
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

void start_phrase_check(PhraseView& phrase) {
  phrase.asked = phrase_check_positions();
  wipe_answers(phrase);
  phrase.checking = true;
  phrase.message.clear();
}

bool check_phrase_answers(AppState& app) {
  PhraseView& phrase = app.phrase;
  for (std::size_t i = 0; i < phrase.asked.size(); ++i) {
    // Both words are compared by number, not by spelling. A negative number must be refused by
    // itself, or two unknown words could count as equal.
    const int expected = recovery_word_number(word_at(phrase.words, phrase.asked[i]));
    const int typed = recovery_word_number(trimmed(phrase.answers[i]));
    if (typed < 0 || typed != expected) {
      phrase.message = "Word " + std::to_string(phrase.asked[i] + 1) +
                       " is not the word of your phrase. Look again at what you wrote.";
      // Checking stops at the first wrong word and wipes that box alone, so the other answers stay
      // for the next try.
      wipe_text_box(phrase.answers[i]);
      wipe_gui_text_state();
      return false;
    }
  }
  clear_backup_pending(app.wallet_dir, app.wallet_name);
  app.backup_pending = false;
  hide_recovery_phrase(app);
  if (app.screen == kScreenRecoveryPhrase) app.screen = kScreenDashboard;
  return true;
}

// Leaves backup_pending and the stored mark untouched, so the backup still counts as not done.
void skip_phrase_check(AppState& app) {
  hide_recovery_phrase(app);
  app.screen = kScreenDashboard;
}

void show_phrase_with_password(AppState& app, std::chrono::steady_clock::time_point now) {
  PhraseView& phrase = app.phrase;
  phrase.password_message = open_wallet_password_problem(app, phrase.password);
  // Wiped before the result is looked at, so a refused password does not stay in the box either.
  wipe_text_box(phrase.password);
  if (!phrase.password_message.empty()) return;
  show_recovery_phrase(app);
  phrase.asking = false;
  // Arms phrase_tick. begin_backup_after_create does not set this, so the timer does not hide a
  // phrase shown for writing down.
  phrase.shown_on_request = true;
  phrase.shown_at = now;
}

bool phrase_tick(AppState& app, std::chrono::steady_clock::time_point now) {
  // True only on the call that hides the phrase: hiding resets shown_on_request, so the next tick
  // returns false.
  if (!app.phrase.shown_on_request || now - app.phrase.shown_at < kKeyShownFor) return false;
  hide_recovery_phrase(app);
  return true;
}

namespace {

void wipe_restore_secrets(AppState& app) {
  wipe_text_box(app.restore.secret);
  wipe_text_box(app.password_input);
  wipe_text_box(app.confirm_input);
  wipe_gui_text_state();
}

}  // namespace

void restore_wallet_from_form(AppState& app) {
  RestoreForm& form = app.restore;
  const std::string name = form.name;
  if (std::string problem = create_form_problem(name, app.password_input, app.confirm_input);
      !problem.empty()) {
    app.wallet_message = std::move(problem);
    return;
  }
  const bool from_phrase = form.kind == RestoreKind::phrase;
  // Declared outside the try so that the catch can wipe it when restoring or opening throws.
  KeySeed seed{};
  try {
    seed = from_phrase ? seed_of_recovery_phrase(form.secret) : key_seed_of_hex(form.secret);
    Wallet wallet = restore_wallet(app.wallet_dir, name, app.password_input, seed);
    OPENSSL_cleanse(seed.data(), seed.size());
    clear_backup_pending(app.wallet_dir, name);
    open_wallet(app, std::move(wallet), name);
    // Reached only once the wallet is open; a phrase that fails to parse jumps to the catch and
    // leaves the boxes as typed for correction.
    wipe_restore_secrets(app);
    app.refresh_wallet_list();
  } catch (const std::exception& error) {
    OPENSSL_cleanse(seed.data(), seed.size());
    app.wallet_message = error.what();
    return;
  }
  // A key typed back in says nothing of a phrase on paper.
  if (!from_phrase) {
    try {
      mark_backup_pending(app.wallet_dir, name);
    } catch (const std::exception&) {
      // The reminder shows for this run all the same.
    }
    app.backup_pending = true;
  }
}

// The kind decides whether restore_wallet_from_form reads the one secret box as a phrase or as a
// hex key.
void open_restore_form(AppState& app, RestoreKind kind) {
  app.restore.kind = kind;
  switch_wallet_screen(app, kScreenRestoreWallet);
}

void leave_restore_form(AppState& app) {
  // An abandoned phrase or key must not wait in the box for the next visit to the form.
  wipe_text_box(app.restore.secret);
  switch_wallet_screen(app, kScreenChooseWallet);
}
