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
