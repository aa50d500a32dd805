// kordan-cli send --wallet NAME --node URL --to ADDRESS|WALLET|CONTACT --amount KRDN [--yes]: one
// transfer, followed until a block carries it, as the dashboard's Send button does.
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "cli/account_options.h"
#include "cli/commands.h"
#include "cli/wallet_dir.h"
#include "net/account_api.h"
#include "net/printable_text.h"
#include "wallet/send_input.h"
#include "wallet/transfer.h"

namespace {

// Only these four spellings send. End of input counts as a no, so a script with closed stdin that
// leaves out --yes sends nothing.
bool confirmed_by_user() {
  std::printf("Send? [y/N] ");
  // The prompt ends without a newline and could otherwise stay in the stdout buffer while getline
  // waits.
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
  allow_only(args, {"wallet", "dir", "node", "proxy", "to", "amount", "yes", "password-file"}, 0);
  const std::string name = checked_wallet_name(required_option(args, "wallet"));
  const std::string to = required_option(args, "to");
  Amount amount;
  try {
    amount = parse_amount_text(required_option(args, "amount"));
  } catch (const std::invalid_argument& error) {
    // Rethrown as the same type, so main still exits with status 2 and adds the hint to the help.
    throw std::invalid_argument(std::string(kInvalidAmountPrefix) + error.what());
  }
  const std::string node = node_option(args);
  const std::string dir = wallet_dir(args);

  // Checked before the password and the confirmation: nothing is signed for a recipient that is
  // no address.
  Recipient recipient;
  try {
    recipient = checked_recipient(dir, to);
  } catch (const AmbiguousRecipientError&) {
    // Passed on unchanged, ahead of the broader handlers, so that neither of their prefixes is put
    // before its message.
    throw;
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument(std::string(kInvalidRecipientPrefix) + error.what());
  } catch (const std::exception& error) {
    // A lookup that fails for any other reason than a bad argument becomes a runtime_error, which
    // main reports with status 1 instead of 2.
    throw std::runtime_error("can't read where '" + to + "' sends to: " + error.what());
  }

  const Wallet wallet = unlock_wallet(args, name);
  // A local wallet's name wins over a contact's. With contact "bob" and no local wallet the line
  // ends in " (bob)"; with neither, only the address is shown.
  const std::string& named =
      recipient.local_wallet.empty() ? recipient.contact : recipient.local_wallet;
  const std::string recipient_name = named.empty() ? "" : " (" + named + ")";
  std::printf("Sending %s KRDN plus a fee of %s KRDN\n  from %s (%s)\n  to   %s%s\n",
              exact_amount_text(amount.krdn).c_str(),
              exact_amount_text(node_api::kTransferFee).c_str(), wallet.address.c_str(),
              name.c_str(), recipient.address.c_str(), recipient_name.c_str());
  if (!args.option("yes") && !confirmed_by_user()) {
    std::printf("not sent\n");
    return 1;
  }

  const TransferOutcome outcome =
      run_transfer(node, wallet, recipient.address, amount.krdn, [](const std::string& status) {
        // Flushed line by line, so that progress shows at once even when stdout is a pipe.
        std::printf("%s\n", printable_text(status).c_str());
        std::fflush(stdout);
      });
  return outcome == TransferOutcome::confirmed ? 0 : 1;
}
