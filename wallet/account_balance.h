#pragma once
// Reading an address's balance from a node (GET /balance/<address>), as the background balance
// poll and the command line show it.
//
// The answer's members are read in a fixed order -- "balance", "spendable_balance", "nonce",
// "blocks_mined", "token" -- and a reader stops at the first one that is missing or mistyped.
// What was read before it still counts: the dashboard stores those values and shows the error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The dashboard starts a poll of each kind this many seconds of frame time after the previous
// one of that kind ended.
inline constexpr double kAccountPollIntervalSeconds = 5.0;

// Status prefix when the balance poll's thread cannot be started.
inline constexpr std::string_view kBalancePollStartFailedPrefix = "couldn't start balance poll: ";

// What one balance poll learned. Members are set in reading order up to the first failure.
struct BalanceUpdate {
  std::optional<double> balance;            // "balance", required number
  std::optional<double> spendable_balance;  // "spendable_balance", default the balance
  std::optional<std::int64_t> nonce;        // "nonce", required integer
  std::optional<std::int32_t> blocks_mined; // "blocks_mined", required number (fraction cut)
  std::optional<std::string> token;         // "token", default "KRDN"
  // Empty when every member was read; otherwise the message of the transport, of the JSON
  // parser or of the first missing or mistyped member.
  std::string error;
};

// Reads a balance answer. Never throws a standard exception: failures land in `error`.
BalanceUpdate read_balance_update(const nlohmann::json& answer);

// GET <node>/balance/<address> and read it. Blocks for at most the transport's 5-second limit;
// never throws a standard exception.
BalanceUpdate fetch_balance(const std::string& node, const std::string& address);
