// kordan-cli wallet create NAME | list | address NAME | passwd NAME
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "cli/account_options.h"
#include "cli/commands.h"
#include "cli/new_password.h"
#include "cli/password.h"
#include "cli/wallet_dir.h"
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

}  // namespace

int cmd_wallet(const Args& args) {
  const std::string action = args.positional.empty() ? "" : args.positional[0];
  if (action == "create") return create(args);
  if (action == "list") return list(args);
  if (action == "address") return address(args);
  if (action == "passwd") return passwd(args);
  throw std::invalid_argument("wallet needs one of: create NAME, list, address NAME, passwd NAME");
}
