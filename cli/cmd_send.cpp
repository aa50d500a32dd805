// kordan-cli send --wallet NAME --node URL --to ADDRESS|WALLET --amount KRDN [--yes]: one transfer,
// followed until a block carries it, as the dashboard's Send button does.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "cli/account_options.h"
#include "cli/commands.h"
#include "cli/wallet_dir.h"
#include "net/account_api.h"
#include "net/printable_text.h"
#include "wallet/keys.h"
#include "wallet/send_input.h"
#include "wallet/transfer.h"

namespace {

// The shortest text that reads back as `amount`: what is signed is shown, nothing rounded.
std::string exact_text(double amount) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, amount);
  return std::string(text, result.ptr);
}

bool confirmed_by_user() {
  std::printf("Send? [y/N] ");
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::printf("\n");
    return false;
  }
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

}  // namespace

int cmd_send(const Args& args) {
  allow_only(args, {"wallet", "dir", "node", "to", "amount", "yes", "password-file"}, 0);
  const std::string name = checked_wallet_name(required_option(args, "wallet"));
  const std::string to = required_option(args, "to");
  double amount = 0;
  try {
    amount = parse_amount(required_option(args, "amount"));
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument(std::string(kInvalidAmountPrefix) + error.what());
  } catch (const std::out_of_range& error) {
    throw std::invalid_argument(std::string(kInvalidAmountPrefix) + error.what());
  }
  const std::string node = node_option(args);
  const std::string dir = wallet_dir(args);

  std::string recipient;
  try {
    recipient = resolve_recipient(dir, to);
  } catch (const std::exception& error) {
    throw std::runtime_error("can't read the wallet '" + to + "' to send to: " + error.what());
  }
  // The node would refuse it too, but only after the password and the confirmation.
  if (!is_valid_address(recipient)) {
    throw std::invalid_argument("--to \"" + to + "\" is neither an address nor a wallet in " + dir);
  }

  const Wallet wallet = unlock_wallet(args, name);
  const std::string recipient_name = recipient == to ? "" : " (" + to + ")";
  std::printf("Sending %s KRDN plus a fee of %s KRDN\n  from %s (%s)\n  to   %s%s\n",
              exact_text(amount).c_str(), exact_text(node_api::kTransferFee).c_str(),
              wallet.address.c_str(), name.c_str(), recipient.c_str(), recipient_name.c_str());
  if (!args.option("yes") && !confirmed_by_user()) {
    std::printf("not sent\n");
    return 1;
  }

  const TransferOutcome outcome =
      run_transfer(node, wallet, recipient, amount, [](const std::string& status) {
        std::printf("%s\n", printable_text(status).c_str());
        std::fflush(stdout);
      });
  return outcome == TransferOutcome::confirmed ? 0 : 1;
}
