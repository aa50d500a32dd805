#pragma once
// Turning what a user typed into a transfer's amount and recipient, before anything is signed.

#include <stdexcept>
#include <string>
#include <string_view>

#include "wallet/amount.h"

// Prefix of the send status when the typed recipient cannot be used.
inline constexpr std::string_view kInvalidRecipientPrefix = "invalid recipient: ";

// Where a transfer typed as `to` goes. A valid address (wallet/keys.h) is taken as it stands.
// Otherwise, when `to` is an acceptable wallet name (wallet/wallet_names.h) and the wallet file
// of that name exists in `wallet_dir`, the file's "address" member is the recipient once it is
// checked against the address of the file's "public_key_hex": a transfer to a local wallet's
// name goes to that wallet. Any other text is returned unchanged; a name that could reach outside
// the wallet folder never opens a file.
// Throws std::runtime_error "the wallet file <path> states an address that doesn't belong to its
// public key -- corrupted file?",
// what read_wallet_file throws (wallet/wallet.h) for a file that cannot be read, and the JSON
// library's error when the file is not JSON or a member is missing or not a string.
std::string resolve_recipient(const std::string& wallet_dir, const std::string& to);

// A recipient as the send form and kordan-cli send show it before asking to confirm.
struct Recipient {
  std::string address;       // "KRD" and 40 lower-case hexadecimal digits
  std::string local_wallet;  // the local wallet's name when `to` named one
  std::string contact;       // the contact's name when `to` named one
};

// A typed name that is both a local wallet and a contact: what() begins "ambiguous recipient: "
// and is shown as it stands (without kInvalidRecipientPrefix).
struct AmbiguousRecipientError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The checked recipient of `to`: blanks around it are dropped; an address stands for itself, and
// a local wallet's name (resolve_recipient) or a contact of the address book
// (wallet/address_book.h) for their address. A name must mean one thing: a name that is both a
// wallet and a contact throws AmbiguousRecipientError, asking for the address. Throws
// std::invalid_argument with a message for the user (shown after kInvalidRecipientPrefix) when
// the text is empty, looks like an address but is not one (an address in capitals), names none
// of these or a contact the book holds twice, and what resolve_recipient and load_contacts throw
// for files that cannot be used.
Recipient checked_recipient(const std::string& wallet_dir, std::string_view to);
