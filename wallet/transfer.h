#pragma once
// Sending KRDN: one transfer from an unlocked wallet to one recipient, followed until a block
// carries it.
//
// run_transfer works on the calling thread and reports every step as a status line through a
// callback; the dashboard's transfer task stores each line in its send status and the command
// line prints it. The lines, in the order they can come:
//   "insufficient spendable balance"                          end
//   "send failed: <message>"                                  end (balance read, signing, post)
//   "REJECTED: <reason>"                                      end
//   "accepted into mempool, waiting for confirmation..."      confirmation polling starts
//   "CONFIRMED in block #<index>"                             end
//   "still not confirmed after 120s -- check balance later"   end
// Nothing is retried: a failed transfer is sent again only by a new call, which reads the
// balance and takes the time afresh.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "wallet/wallet.h"

inline constexpr std::string_view kInsufficientSpendableStatus = "insufficient spendable balance";
inline constexpr std::string_view kSendFailedPrefix = "send failed: ";
inline constexpr std::string_view kRejectedPrefix = "REJECTED: ";
inline constexpr std::string_view kAwaitingConfirmationStatus =
    "accepted into mempool, waiting for confirmation...";
inline constexpr std::string_view kConfirmedPrefix = "CONFIRMED in block #";
// Status prefix when the dashboard cannot start its transfer thread.
inline constexpr std::string_view kCouldNotStartSendPrefix = "couldn't start send: ";

// How an accepted transfer is followed: a look at the recent blocks every `poll_interval`, for
// as long as `confirmation_limit` lasts (a look begun in time is completed and still counts).
struct ConfirmationTiming {
  std::chrono::milliseconds poll_interval{std::chrono::seconds(2)};
  std::chrono::milliseconds confirmation_limit{std::chrono::seconds(120)};
};

enum class TransferOutcome {
  insufficient_balance,
  failed,
  rejected,
  confirmed,
  not_confirmed,  // accepted, but no block carried it within the confirmation limit
  cancelled,      // the stop token was triggered; no status was reported after that
};

using TransferStatusCallback = std::function<void(const std::string& status)>;

// Sends `amount` KRDN plus the fee (node_api::kTransferFee) from `sender` to `recipient` through
// the node at base URL `node`:
//   1. reads the sender's balance answer: "nonce", "balance", "spendable_balance";
//   2. refuses when amount + fee is greater than the spendable balance (equal is sent);
//   3. signs the canonical transfer text (net/canonical_json.h) with the account's nonce as the
//      node gave it and the current time, and posts it to /submit_transfer;
//   4. when accepted, looks for a block whose transfer has the sender and that nonce.
// The recipient is not checked here: the node judges it, and so any amount.
// `report` is called on this thread, once per status line above. Standard exceptions of the
// transport, the JSON library and the signing become "send failed: " lines; failures while
// looking for the confirmation are passed over silently.
// `stop` may end the call early (within one request's time limit, at once during a wait):
// then no further line is reported, no further request is made and the result is `cancelled`.
TransferOutcome run_transfer(const std::string& node, const Wallet& sender,
                             const std::string& recipient, double amount,
                             const TransferStatusCallback& report, std::stop_token stop = {},
                             const ConfirmationTiming& timing = {});

// "still not confirmed after <limit in seconds>s -- check balance later"; with the default limit
// "still not confirmed after 120s -- check balance later".
std::string not_confirmed_status(std::chrono::milliseconds confirmation_limit);

// The index of the first block record in a recent-transactions list whose transfer was sent by
// `sender` with `nonce`, or nothing. Records that are not objects or carry no transfer are
// passed over. Throws the JSON library's error when a transfer is not an object, a member has
// the wrong type, or the matching transfer lacks its "nonce" or its block its "index".
std::optional<std::int64_t> confirming_block(const nlohmann::json& list, const std::string& sender,
                                             std::int64_t nonce);
