#pragma once
// The state of the dashboard's wallet dialogs: the send confirmation, the private-key reveal,
// the password change and the address book. Plain data in AppState; main thread only.
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "wallet/address_book.h"
#include "wallet/amount.h"
#include "wallet/send_input.h"

// A checked send waiting for the user's "Send" or "Cancel": nothing is signed before "Send".
struct SendReview {
  bool open = false;
  std::string node;
  Recipient recipient;
  Amount amount;
  double spendable = 0;  // as the last balance poll showed it
};

// How long a revealed key stays on the screen, and how long a copied one stays on the clipboard.
inline constexpr std::chrono::seconds kKeyShownFor{60};
inline constexpr std::chrono::seconds kKeyOnClipboardFor{30};
// For tests, which cannot wait half a minute: whole seconds from 1 to 30 in this variable
// shorten kKeyOnClipboardFor (key_on_clipboard_for, wallet_dialog_actions.h).
inline constexpr const char* kKeyOnClipboardVariable = "KORDAN_KEY_CLIPBOARD_SECONDS";

struct KeyReveal {
  bool asking = false;  // the password dialog is open
  char password[128] = {};
  std::string message;
  std::chrono::steady_clock::time_point shown_at{};
  // What was copied, as its SHA-256: enough to recognise it on the clipboard later, useless to
  // anyone who reads our memory.
  bool copy_pending = false;
  std::chrono::steady_clock::time_point copied_at{};
  std::array<unsigned char, 32> copied_digest{};
};

// A recovery phrase on the screen (wallet/recovery_phrase.h) and the check of three of its words
// that tells the user wrote it down: after "Create", and behind "Show recovery phrase".
inline constexpr std::size_t kPhraseCheckWords = 3;
// For tests, which cannot see which words are asked: three different word numbers from 1 to 24,
// separated by commas ("3,11,20"), fix the words the check asks for.
inline constexpr const char* kPhraseCheckVariable = "KORDAN_PHRASE_CHECK_WORDS";

struct PhraseView {
  std::string words;  // the 24 words, single spaces, while shown; wiped when hidden
  bool checking = false;
  std::array<int, kPhraseCheckWords> asked{};  // positions asked for, from 0, ascending
  char answers[kPhraseCheckWords][32] = {};
  std::string message;
  // "Show recovery phrase": the password dialog, and when the words were shown.
  bool asking = false;
  char password[128] = {};
  std::string password_message;
  bool shown_on_request = false;
  std::chrono::steady_clock::time_point shown_at{};
};

// "Restore from phrase" and "Import key" on the first screen: a new wallet for a key typed back
// in. The password boxes are the create screen's.
enum class RestoreKind { phrase, key };
struct RestoreForm {
  RestoreKind kind = RestoreKind::phrase;
  char name[64] = {};
  char secret[512] = {};  // the phrase or the key text; wiped once the wallet is written
};

struct PasswordChange {
  bool open = false;
  char current[128] = {};
  char next[128] = {};
  char confirm[128] = {};
  std::string message;
};

struct AddressBookDialog {
  bool open = false;
  char name[64] = {};
  char address[64] = {};
  std::string message;
  std::vector<Contact> contacts;  // as last read from the file
};
