#include "wallet/wallet.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "net/small_file.h"
#include "wallet/key_encryption.h"
#include "wallet/key_seed.h"
#include "wallet/keys.h"
#include "wallet/private_file.h"
#include "wallet/wallet_names.h"

std::string read_wallet_file(const std::string& path) {
  // We only ever write wallet files as regular files, never links.
  return read_small_file(path, kMaxWalletFileBytes, LinkRule::refuse);
}

namespace {

constexpr std::size_t kRawPublicKeyBytes = 32;

std::shared_ptr<EVP_PKEY> share_key(EVP_PKEY* key) {
  return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// The raw Ed25519 public key of `key`, or false when it has none of exactly 32 bytes.
bool raw_public_key(EVP_PKEY* key, unsigned char (&raw)[kRawPublicKeyBytes]) {
  std::size_t length = sizeof raw;
  return EVP_PKEY_get_raw_public_key(key, raw, &length) == 1 && length == sizeof raw;
}

Wallet wallet_for(std::shared_ptr<EVP_PKEY> key, const unsigned char (&raw)[kRawPublicKeyBytes]) {
  return Wallet{std::move(key), derive_address(raw), to_hex(raw, sizeof raw)};
}

std::string text_of(std::string_view view) { return std::string(view); }

std::string already_exists_message(std::string_view name, const std::string& path) {
  return "A wallet named '" + text_of(name) + "' already exists at " + path +
         ". Choose another name.";
}

}  // namespace

int wallet_pem_password_cb(char* buf, int size, int /*rwflag*/, void* userdata) {
  if (!userdata || size < 0) return -1;
  const auto& password = *static_cast<const std::string_view*>(userdata);
  const std::size_t count = std::min(password.size(), static_cast<std::size_t>(size));
  std::memcpy(buf, password.data(), count);
  return static_cast<int>(count);
}

namespace {

// The checks before a new wallet file is written: the name, the password's length, the folder
// (made owner-only when missing) and a name not yet taken. Returns the file's path.
std::string prepare_new_wallet(std::string_view directory, std::string_view name,
                               std::string_view password) {
  const std::string path = wallet_file_path(directory, name);
  if (password.size() > kMaxPasswordBytes)
    throw std::runtime_error("Use a password of at most " + std::to_string(kMaxPasswordBytes) +
                             " bytes.");
  const std::string folder(directory);
  // Owner-only: the folder holds nothing but private keys.
  if (!make_private_folder(folder))
    throw std::runtime_error("couldn't create wallet directory " + folder);
  return path;
}

// Encrypts the wallet's key with `password` and stores the new wallet file at `path` in
// `directory`. False when the name was taken meanwhile (nothing written).
bool store_new_wallet(std::string_view directory, const std::string& path, std::string_view name,
                      std::string_view password, const Wallet& wallet) {
  const std::string pem = encrypt_private_key_pem(wallet.key.get(), password);
  if (pem.empty()) throw std::runtime_error("failed to encrypt the private key");
  const nlohmann::json file = {
      {"address", wallet.address},
      {"encrypted_private_key_pem", pem},
      {"name", name},
      {"public_key_hex", wallet.public_key_hex},
  };
  const std::string folder(directory);
  const std::string file_name = path.substr(folder.size() + 1);
  try {
    return write_new_private_file(folder, file_name, file.dump(2));
  } catch (const std::system_error& error) {
    throw std::runtime_error("couldn't write wallet file " + path + ": " + error.code().message());
  }
}

}  // namespace

Wallet create_wallet(std::string_view directory, std::string_view name, std::string_view password) {
  const std::string path = prepare_new_wallet(directory, name, password);
  // Checked here so that a taken name costs no key derivation; the final rename checks again.
  if (name_taken(path)) throw std::runtime_error(already_exists_message(name, path));

  std::shared_ptr<EVP_PKEY> key = share_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw std::runtime_error("Ed25519 key generation failed");
  unsigned char raw[kRawPublicKeyBytes];
  if (!raw_public_key(key.get(), raw))
    throw std::runtime_error("failed to extract the generated public key");
  Wallet wallet = wallet_for(std::move(key), raw);
  if (!store_new_wallet(directory, path, name, password, wallet))
    throw std::runtime_error(already_exists_message(name, path));
  return wallet;
}

Wallet wallet_of_seed(const KeySeed& seed) {
  std::shared_ptr<EVP_PKEY> key = key_of_seed(seed);
  unsigned char raw[kRawPublicKeyBytes];
  if (!raw_public_key(key.get(), raw))
    throw std::runtime_error("couldn't make an Ed25519 key of the seed");
  return wallet_for(std::move(key), raw);
}

std::string wallet_name_with_address(const std::string& directory, std::string_view address) {
  for (const std::string& name : list_wallet_names(directory)) {
    try {
      const nlohmann::json file =
          nlohmann::json::parse(read_wallet_file(wallet_file_path(directory, name)));
      if (file.at("address").get<std::string>() == address) return name;
    } catch (const std::exception&) {
      // Not a wallet file we can read: it holds no wallet to compare with.
    }
  }
  return "";
}

std::string already_has_wallet_message(std::string_view other_name, std::string_view address) {
  return "This key's address " + text_of(address) + " already has a wallet in this folder: '" +
         text_of(other_name) + "'. Open that wallet instead.";
}

Wallet restore_wallet(std::string_view directory, std::string_view name, std::string_view password,
                      const KeySeed& seed) {
  const std::string path = prepare_new_wallet(directory, name, password);
  if (name_taken(path)) throw std::invalid_argument(already_exists_message(name, path));
  Wallet wallet = wallet_of_seed(seed);
  const std::string other = wallet_name_with_address(std::string(directory), wallet.address);
  if (!other.empty())
    throw std::invalid_argument(already_has_wallet_message(other, wallet.address));
  if (!store_new_wallet(directory, path, name, password, wallet))
    throw std::invalid_argument(already_exists_message(name, path));
  return wallet;
}

namespace {

std::string not_found_message(std::string_view name, const std::string& path) {
  return "Wallet '" + text_of(name) + "' not found at " + path +
         ". Create one with: python3 wallet.py create " + text_of(name);
}

std::string stored_wallet_text(std::string_view name, const std::string& path) {
  try {
    return read_wallet_file(path);
  } catch (const std::system_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory)
      throw std::runtime_error(not_found_message(name, path));
    throw std::runtime_error("couldn't read wallet file " + path + ": " + error.code().message());
  }
}

}  // namespace

Wallet load_wallet(std::string_view directory, std::string_view name, std::string_view password) {
  const std::string path = wallet_file_path(directory, name);
  return unlock_wallet_text(stored_wallet_text(name, path), password);
}

void change_wallet_password(std::string_view directory, std::string_view name,
                            std::string_view old_password, std::string_view new_password) {
  const std::string path = wallet_file_path(directory, name);
  if (new_password.size() > kMaxPasswordBytes)
    throw std::runtime_error("Use a password of at most " + std::to_string(kMaxPasswordBytes) +
                             " bytes.");
  // The two key derivations come before the lock, so that a change holds it only for a read and
  // a rename.
  const std::string content = stored_wallet_text(name, path);
  const Wallet wallet = unlock_wallet_text(content, old_password);
  const std::string pem = encrypt_private_key_pem(wallet.key.get(), new_password);
  if (pem.empty()) throw std::runtime_error("failed to encrypt the private key");
  nlohmann::json file = nlohmann::json::parse(content);
  file["encrypted_private_key_pem"] = pem;

  const std::string folder(directory);
  const std::string file_name = path.substr(folder.size() + 1);
  std::optional<ChangeLock> lock;
  try {
    lock.emplace(folder, file_name);
  } catch (const std::system_error& error) {
    throw std::runtime_error("couldn't change wallet file " + path + ": " +
                             change_failure_reason(error));
  }
  // The old password is checked against the file as it is now, under the lock: the very bytes it
  // opened open with it still. Anything else is another program's change (of two password
  // changes at once, the first), which stands.
  if (stored_wallet_text(name, path) != content)
    throw std::runtime_error("Wallet '" + text_of(name) +
                             "' was changed by another program meanwhile; its password was not "
                             "changed here. Try again with its current password.");
  try {
    replace_private_file(folder, file_name, file.dump(2));
  } catch (const std::system_error& error) {
    throw std::runtime_error("couldn't write wallet file " + path + ": " + error.code().message());
  }
}

Wallet unlock_wallet_text(std::string_view content, std::string_view password) {
  const nlohmann::json file = nlohmann::json::parse(content);
  const auto pem = file.at("encrypted_private_key_pem").get<std::string>();
  const auto stored_address = file.at("address").get<std::string>();

  if (!is_one_encrypted_key_block(pem))
    throw std::runtime_error(
        "Wallet key isn't a single password-protected key block -- corrupted file?");
  std::shared_ptr<EVP_PKEY> key = share_key(decrypt_private_key_pem(pem, password));
  if (!key) throw std::runtime_error("Incorrect password.");
  unsigned char raw[kRawPublicKeyBytes];
  // X25519 keys also have 32 raw public bytes, but cannot sign.
  if (!EVP_PKEY_is_a(key.get(), "ED25519") || !raw_public_key(key.get(), raw))
    throw std::runtime_error("wallet key isn't a valid Ed25519 key");

  Wallet wallet = wallet_for(std::move(key), raw);
  if (wallet.address != stored_address)
    throw std::runtime_error("Wallet address doesn't match the key -- corrupted file?");
  return wallet;
}
