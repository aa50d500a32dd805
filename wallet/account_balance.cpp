/*
 * Turns a node's balance answer, fetched or handed in, into a BalanceUpdate; transport and reading
 * failures both end up as text in its error member.
 */
#include "wallet/account_balance.h"

#include <exception>

#include "net/account_api.h"
#include "net/node_paths.h"
#include "net/transport.h"

BalanceUpdate read_balance_update(const nlohmann::json& answer) {
  BalanceUpdate update;
  try {
    // A reader that throws skips its own assignment and those after it: with a text as "nonce",
    // the first two values stay set and the rest stay empty.
    update.balance = node_api::read_balance(answer);
    update.spendable_balance = node_api::read_spendable_balance(answer, *update.balance);
    update.nonce = node_api::read_account_nonce(answer);
    update.blocks_mined = node_api::read_blocks_mined(answer);
    update.token = node_api::read_token(answer);
  } catch (const std::exception& error) {
    update.error = error.what();
  }
  return update;
}

BalanceUpdate fetch_balance(const std::string& node, const std::string& address) {
  nlohmann::json answer;
  try {
    answer = http_get_json(node_api::balance_url(node, address));
  } catch (const std::exception& error) {
    BalanceUpdate failed;
    failed.error = error.what();
    return failed;
  }
  return read_balance_update(answer);
}
