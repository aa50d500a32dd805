// kordan-cli wallet create NAME | list | address NAME | passwd NAME | phrase NAME |
//                  restore NAME | import NAME
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "cli/account_options.h"
#include "cli/commands.h"
#include "cli/new_password.h"
#include "cli/password.h"
#include "cli/wallet_dir.h"
#include "wallet/key_seed.h"
#include "wallet/private_file.h"
#include "wallet/recovery_phrase.h"
#include "wallet/wallet.h"
#include "wallet/wallet_names.h"

namespace {

int create(const Args& args) {
  allow_only(args, {"dir", "password-file"}, 2);
  const std::string name = checked_wallet_name(args.positional[1]);
  if (name.empty()) throw std::invalid_argument("Name can't be empty.");
  const std::string dir = wallet_dir(args);
  check_wallet_folder(dir);
  std::string password = read_new_password(args, "Password for the new wallet '" + name + "': ");
  WipedAtExit wiped{password};
  const Wallet wallet = create_wallet(dir, name, password);
  std::printf("created wallet '%s' at %s\naddress: %s\n", name.c_str(),
              wallet_file_path(dir, name).c_str(), wallet.address.c_str());
  return 0;
}

int list(const Args& args) {
  allow_only(args, {"dir"}, 1);
  const std::string dir = wallet_dir(args);
  const std::vector<std::string> names = list_wallet_names(dir);
  for (const std::string& name : names) std::printf("%s\n", name.c_str());
  if (names.empty()) std::fprintf(stderr, "no wallets in %s\n", dir.c_str());
  return 0;
}

// The address comes from the unlocked key, never from the file's "address" member alone: only
// unlocking proves that the stored address belongs to the key, and a wrong receiving address
// loses every coin sent to it.
int address(const Args& args) {
  allow_only(args, {"dir", "password-file"}, 2);
  const Wallet wallet = unlock_wallet(args, checked_wallet_name(args.positional[1]));
  std::printf("%s\n", wallet.address.c_str());
  return 0;
}

// The new password is asked for only after the current one has unlocked the wallet, so a typo in
// the current one costs nothing more.
int passwd(const Args& args) {
  allow_only(args, {"dir", "password-file", "new-password-file"}, 2);
  const std::string name = checked_wallet_name(args.positional[1]);
  const std::string dir = wallet_dir(args);
  check_wallet_folder(dir);
  existing_wallet_path(dir, name);
  std::string old_password = wallet_password(args, "Current password for wallet '" + name + "': ");
  WipedAtExit wiped_old{old_password};
  load_wallet(dir, name, old_password);
  std::string new_password =
      read_changed_password(args, "New password for wallet '" + name + "': ");
  WipedAtExit wiped_new{new_password};
  change_wallet_password(dir, name, old_password, new_password);
  std::printf("changed the password of wallet '%s'\n", name.c_str());
  return 0;
}

// Wipes a key's seed when the scope ends, however it ends.
struct SeedWipedAtExit {
  KeySeed& seed;
  ~SeedWipedAtExit() { OPENSSL_cleanse(seed.data(), seed.size()); }
};

int phrase(const Args& args) {
  allow_only(args, {"dir", "password-file"}, 2);
  const std::string name = checked_wallet_name(args.positional[1]);
  const Wallet wallet = unlock_wallet(args, name);
  KeySeed seed = key_seed_of(wallet.key.get());
  SeedWipedAtExit wiped_seed{seed};
  std::string words = recovery_phrase_of(seed);
  WipedAtExit wiped_words{words};
  std::fprintf(stderr,
               "WARNING: anyone who sees these %zu words owns the coins of wallet '%s'. Write them "
               "on paper, keep it safe, and never type them into a website or a message.\n",
               kRecoveryPhraseWords, name.c_str());
  std::fflush(stderr);
  std::fwrite(words.data(), 1, words.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

// Where a wallet's key is typed back in: a recovery phrase or the key text "Reveal private key"
// shows.
struct KeySource {
  const char* what;       // "recovery phrase"
  const char* file_flag;  // "phrase-file": --phrase-file FILE
  const char* prompt;     // asked on the terminal
  KeySeed (*seed_of)(std::string_view text);
};

const KeySource kPhraseSource{
    "recovery phrase", "phrase-file",
    "The 24 words of the recovery phrase, separated by blanks (not shown as you type): ",
    seed_of_recovery_phrase};
const KeySource kKeySource{
    "private key", "key-file",
    "The private key, 64 hexadecimal digits (not shown as you type): ", key_seed_of_hex};

// The refusals of a restore -- a phrase or key that does not read, a taken name, a key that is
// already in the folder -- exit with status 2, like bad arguments, but with their own message.
[[noreturn]] void refuse(const std::string& message) { throw RefusedInput(message); }

// Reads the key as `source` says, wiping every copy of the text; refuses text that names no key.
KeySeed typed_key_seed(const Args& args, const KeySource& source) {
  std::string text;
  if (auto file = args.option(source.file_flag)) {
    text = read_secret_file(std::string("the ") + source.what + " file", *file);
  } else {
    text = read_secret_from_terminal(source.prompt, source.what,
                                     std::string("--") + source.file_flag + " FILE");
  }
  WipedAtExit wiped{text};
  try {
    return source.seed_of(text);
  } catch (const std::invalid_argument& error) {
    refuse(error.what());
  }
}

// wallet restore and wallet import: a new wallet file for a key typed back in. Nothing is asked
// that a refusal would waste: the name is checked before the key, the key before the password.
int restore_from(const Args& args, const KeySource& source) {
  allow_only(args, {"dir", "password-file", source.file_flag}, 2);
  const std::string name = checked_wallet_name(args.positional[1]);
  if (name.empty()) throw std::invalid_argument("Name can't be empty.");
  const std::string dir = wallet_dir(args);
  check_wallet_folder(dir);
  const std::string path = wallet_file_path(dir, name);
  if (name_taken(path))
    refuse("A wallet named '" + name + "' already exists at " + path + ". Choose another name.");
  KeySeed seed = typed_key_seed(args, source);
  SeedWipedAtExit wiped_seed{seed};
  const std::string address = wallet_of_seed(seed).address;
  if (std::string other = wallet_name_with_address(dir, address); !other.empty())
    refuse(already_has_wallet_message(other, address));
  std::string password = read_new_password(args, "Password for the new wallet '" + name + "': ");
  WipedAtExit wiped_password{password};
  try {
    restore_wallet(dir, name, password, seed);
  } catch (const std::invalid_argument& error) {
    refuse(error.what());
  }
  std::printf("restored wallet '%s' at %s\naddress: %s\n", name.c_str(), path.c_str(),
              address.c_str());
  return 0;
}

}  // namespace

int cmd_wallet(const Args& args) {
  const std::string action = args.positional.empty() ? "" : args.positional[0];
  if (action == "create") return create(args);
  if (action == "list") return list(args);
  if (action == "address") return address(args);
  if (action == "passwd") return passwd(args);
  if (action == "phrase") return phrase(args);
  if (action == "restore") return restore_from(args, kPhraseSource);
  if (action == "import") return restore_from(args, kKeySource);
  throw std::invalid_argument(
      "wallet needs one of: create NAME, list, address NAME, passwd NAME, phrase NAME, restore "
      "NAME, import NAME");
}
