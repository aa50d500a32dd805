#pragma once
// Wallets: an Ed25519 key pair kept in a JSON file with the private key password-encrypted.
//
// The file is <directory>/wallet_<name>.json (see wallet/wallet_names.h), one JSON object with
// exactly four string members, written with two-space indentation, keys in ascending order and
// no newline after the closing brace:
//   "address"                    the key's address (wallet/keys.h)
//   "encrypted_private_key_pem"  the PKCS#8 "ENCRYPTED PRIVATE KEY" PEM block, final line break
//                                included: PBES2, AES-256-CBC, PBKDF2-HMAC-SHA256
//   "name"                       the name given at creation
//   "public_key_hex"             the 32-byte raw public key in lower-case hexadecimal
// The file's mode is 0600. Loading reads only the PEM block and the address.
//
// Both operations block for one key derivation (a fraction of a second) and throw
// std::runtime_error with a message meant for the user; a malformed file raises the JSON
// library's own exceptions (parse error, missing member, member of the wrong type) unchanged.

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "wallet/key_seed.h"

// An unlocked wallet. Copies share one key object (atomic share count); the last copy frees it.
// Nothing in it changes after it is returned, so threads may sign with it at the same time.
struct Wallet {
  std::shared_ptr<EVP_PKEY> key;  // Ed25519 private key; empty in a default-constructed Wallet
  std::string address;            // 43 characters, "KRD" + 40 hexadecimal digits
  std::string public_key_hex;     // 64 lower-case hexadecimal digits
};

// Makes a fresh key pair, stores it as a new wallet file and returns it. The folder is created if
// missing (one level, owner-only). An existing wallet is never replaced, and no Wallet is returned
// unless its file is completely on disk; on failure no file is left behind.
// Messages: a refused name (wallet/wallet_names.h), "Use a password of at most 1024 bytes.",
// "couldn't create wallet directory <directory>",
// "A wallet named '<name>' already exists at <path>. Choose another name.",
// "Ed25519 key generation failed", "failed to extract the generated public key",
// "failed to encrypt the private key", "couldn't write wallet file <path>: <reason>".
Wallet create_wallet(std::string_view directory, std::string_view name, std::string_view password);

// The wallet of the key made from `seed` (wallet/key_seed.h), kept nowhere. Throws
// std::runtime_error "couldn't make an Ed25519 key of the seed".
Wallet wallet_of_seed(const KeySeed& seed);

// Stores the key made from `seed` -- typed back from a recovery phrase or a revealed private key
// -- as the new wallet `name`, encrypted with `password`, exactly as create_wallet stores a fresh
// one, and returns it. Refusals throw std::invalid_argument and write nothing: a name that is
// taken ("A wallet named '<name>' already exists at <path>. Choose another name.", the file
// untouched) and a key whose address already has a wallet file in the folder
// (already_has_wallet_message). Other failures throw what create_wallet throws.
Wallet restore_wallet(std::string_view directory, std::string_view name, std::string_view password,
                      const KeySeed& seed);

// The name of a wallet in `directory` whose file gives `address` as its "address", or "" when
// none does. Files that cannot be read or parsed are passed over. The file's address is taken as
// it stands (only its password proves it), which is enough to tell a user the key is already
// there.
std::string wallet_name_with_address(const std::string& directory, std::string_view address);

// "This key's address <address> already has a wallet in this folder: '<other_name>'. Open that
// wallet instead."
std::string already_has_wallet_message(std::string_view other_name, std::string_view address);

// Unlocks the wallet file of `name` with the password's exact bytes.
// Messages: a refused name (wallet/wallet_names.h),
// "Wallet '<name>' not found at <path>. Create one with: python3 wallet.py create <name>",
// "couldn't read wallet file <path>: <reason>", what read_wallet_file throws for a file that is
// not a regular file or too large,
// "Wallet key isn't a single password-protected key block -- corrupted file?" (anything but
// exactly one encrypted PKCS#8 block), "Incorrect password." (also for a damaged key block),
// "wallet key isn't a valid Ed25519 key",
// "Wallet address doesn't match the key -- corrupted file?".
Wallet load_wallet(std::string_view directory, std::string_view name, std::string_view password);

// Re-encrypts the key of wallet `name` with `new_password` after unlocking it with
// `old_password`. The new file is written whole to a temporary file, synced and renamed over the
// old one (wallet/private_file.h): whenever the process or machine stops, the wallet file holds
// the old password's key block or the new one's, never a mix. Only the key block changes.
// Under the wallet's change lock (wallet/private_file.h), held from a last read to the rename, the
// file must still be the very text that `old_password` opened: of two changes at once, the second
// finds the first's key block and changes nothing, so the wallet opens with the password of the
// change that said it succeeded.
// Messages: those of load_wallet, "Use a password of at most 1024 bytes.",
// "failed to encrypt the private key",
// "couldn't change wallet file <path>: <reason>" (the lock; "another program is changing it; try
// again" after kChangeLockWait),
// "Wallet '<name>' was changed by another program meanwhile; its password was not changed here.
// Try again with its current password.", "couldn't write wallet file <path>: <reason>".
void change_wallet_password(std::string_view directory, std::string_view name,
                            std::string_view old_password, std::string_view new_password);

// The text of the wallet file at `path`, read as net/small_file.h says: a regular file (not a
// link) of at most kMaxWalletFileBytes. Throws what read_small_file throws.
std::string read_wallet_file(const std::string& path);

// The unlocking step of load_wallet on the text of a wallet file: the same checks and messages
// from "Incorrect password." on, and the JSON library's exceptions for a malformed file.
Wallet unlock_wallet_text(std::string_view content, std::string_view password);

// Password callback for OpenSSL's PEM readers. `userdata` points to a std::string_view holding
// the password; the callback copies its first min(length, size) bytes into `buf`, adds no
// terminator and returns that count (-1 without a password). `rwflag` is ignored.
int wallet_pem_password_cb(char* buf, int size, int rwflag, void* userdata);
