/*
 * Carries out the clicks and timers of the wallet dialogs on the state in AppState. A reveal
 * starts with reveal_with_password, key_copied notes a copy, and key_reveal_tick ends both on
 * separate clocks kept in app.key_reveal. Errors caught from the wallet, contact and file calls
 * become message text in the state, and an open or asking flag left true keeps the dialog up for
 * another try.
 */
#include "ui/wallet_dialog_actions.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>

#include "ui/panel_text.h"
#include "wallet/history_csv.h"
#include "wallet/private_file.h"
#include "ui/wallet_forms.h"

namespace {

// SHA-256 gives exactly 32 bytes, so it fills the array. Keeping a digest lets a later comparison
// do without another copy of the key.
std::array<unsigned char, 32> digest_of(std::string_view text) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

}  // namespace

std::string open_wallet_password_problem(const AppState& app, const char* password) {
  try {
    const Wallet checked = load_wallet(app.wallet_dir, app.wallet_name, password);
    if (checked.address != app.wallet_address)
      return "The wallet file no longer holds this wallet's key.";
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

void reveal_with_password(AppState& app, SteadyTime now) {
  KeyReveal& reveal = app.key_reveal;
  reveal.message = open_wallet_password_problem(app, reveal.password);
  // Wiped after the check has read it and before the early return, so a failed try clears the box
  // as well.
  wipe_text_box(reveal.password);
  if (!reveal.message.empty()) return;
  // Assigning over the old text could free its buffer with a key still in it.
  wipe_string(app.private_key_hex);
  app.private_key_hex = private_key_hex_of(app.wallet);
  app.show_private_key = true;
  reveal.shown_at = now;
  reveal.asking = false;
}

void hide_private_key(AppState& app) {
  app.show_private_key = false;
  wipe_string(app.private_key_hex);
}

// A second copy replaces the digest and restarts the clock.
void key_copied(KeyReveal& reveal, std::string_view key, SteadyTime now) {
  reveal.copied_digest = digest_of(key);
  reveal.copied_at = now;
  reveal.copy_pending = true;
}

std::chrono::seconds key_on_clipboard_for() {
  const char* text = std::getenv(kKeyOnClipboardVariable);
  if (text == nullptr) return kKeyOnClipboardFor;
  int seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, seconds);
  // Text after the number ("5s" stops at the s), an overflow, zero, a negative or a value above
  // the default all give the default.
  if (error != std::errc() || last != end || seconds < 1 || seconds > kKeyOnClipboardFor.count())
    return kKeyOnClipboardFor;
  return std::chrono::seconds(seconds);
}

bool key_reveal_tick(AppState& app, const std::function<std::string_view()>& clipboard_text,
                     SteadyTime now) {
  KeyReveal& reveal = app.key_reveal;
  // Hiding the key leaves a pending copy alone; its own clock runs on.
  if (app.show_private_key && now - reveal.shown_at >= kKeyShownFor) hide_private_key(app);
  if (!reveal.copy_pending || now - reveal.copied_at < key_on_clipboard_for()) return false;
  reveal.copy_pending = false;
  const auto digest = digest_of(clipboard_text());
  return CRYPTO_memcmp(digest.data(), reveal.copied_digest.data(), digest.size()) == 0;
}

void change_password_from_form(AppState& app) {
  PasswordChange& form = app.password_change;
  const std::string problem = create_form_problem("-", form.next, form.confirm);
  if (!problem.empty()) {
    form.message = problem;
    return;
  }
  try {
    change_wallet_password(app.wallet_dir, app.wallet_name, form.current, form.next);
  } catch (const std::exception& error) {
    form.message = error.what();
    return;
  }
  // Reached only on success: the returns above leave the form open with its boxes filled.
  wipe_text_box(form.current);
  wipe_text_box(form.next);
  wipe_text_box(form.confirm);
  form.open = false;
  form.message = "Password changed.";
}

void reload_contacts(AppState& app) {
  try {
    app.address_book.contacts = load_contacts(app.wallet_dir);
  } catch (const std::exception& error) {
    // Without this the list from an earlier read would stay beside the error.
    app.address_book.contacts.clear();
    app.address_book.message = error.what();
  }
}

void add_contact_from_form(AppState& app) {
  AddressBookDialog& book = app.address_book;
  try {
    add_contact(app.wallet_dir, book.name, book.address);
    // Built before the boxes are cleared, or the name would be missing from it.
    book.message = "Added " + std::string(book.name) + ".";
    set_text_box(book.name, "");
    set_text_box(book.address, "");
  } catch (const std::exception& error) {
    book.message = error.what();
  }
  // Runs after a failed add too; if the read fails, its error replaces the message set above.
  reload_contacts(app);
}

void remove_contact_clicked(AppState& app, const std::string& name) {
  try {
    remove_contact(app.wallet_dir, name);
    app.address_book.message = "Removed " + name + ".";
  } catch (const std::exception& error) {
    app.address_book.message = error.what();
  }
  reload_contacts(app);
}

std::string history_export_path(const AppState& app) {
  return app.wallet_dir + "/history_" + app.wallet_name + ".csv";
}

void export_history_clicked(AppState& app) {
  std::string csv;
  std::size_t count = 0;
  {
    // The lock covers only building the text and the count, so both describe the same records and
    // the file is written without holding the mutex.
    std::lock_guard lock(app.account_mutex);
    csv = history_csv(app.tx_records);
    count = app.tx_records.size();
  }
  const std::string path = history_export_path(app);
  try {
    // Cuts the folder and its slash off again: with folder "/w", "/w/history_a.csv" becomes
    // "history_a.csv".
    replace_private_file(app.wallet_dir, path.substr(app.wallet_dir.size() + 1), csv);
    app.history_export_message =
        "Saved " + std::to_string(count) + (count == 1 ? " record" : " records") + " to " + path;
  } catch (const std::system_error& error) {
    app.history_export_message = "couldn't write " + path + ": " + error.code().message();
  }
}
