// kordan-cli balance --wallet NAME --node URL: the balance poll of the dashboard, once.
#include <cstdio>

#include "cli/account_options.h"
#include "cli/commands.h"
#include "net/printable_text.h"
#include "wallet/account_balance.h"

int cmd_balance(const Args& args) {
  allow_only(args, {"wallet", "dir", "node", "proxy", "password-file"}, 0);
  // The name and the node are checked before unlock_wallet needs the password, so a mistyped
  // option fails first.
  const std::string name = checked_wallet_name(required_option(args, "wallet"));
  const std::string node = node_option(args);
  const Wallet wallet = unlock_wallet(args, name);

  const BalanceUpdate update = fetch_balance(node, wallet.address);
  // The dereferences below have no test of their own: they rely on an empty error meaning that
  // balance, token, spendable balance and block count are set.
  if (!update.error.empty()) {
    std::fprintf(stderr, "balance: %s\n", printable_text(update.error).c_str());
    return 1;
  }
  std::printf("Address: %s\nBalance: %.4f %s\nSpendable: %.4f\nBlocks mined: %d\n",
              wallet.address.c_str(), *update.balance, printable_text(*update.token).c_str(),
              *update.spendable_balance, *update.blocks_mined);
  return 0;
}
