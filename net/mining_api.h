#pragma once
// Wire contract of the node's mining endpoints (/work, /status, /submit_work): how the
// client reads the values of their answers and builds its request body. Pure functions over
// JSON values; errors are the JSON library's exceptions (and std::invalid_argument /
// std::out_of_range from text-to-integer reading), with messages the callers show.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/u256.h"

namespace node_api {

using nlohmann::json;

// ---- GET /work --------------------------------------------------------------------------

// "available" (boolean, default false): false means the node has no job, which is an
// ordinary answer. An answer that is not an object fails here ("cannot use value() with").
bool work_available(const json& work_answer);

// Integer-or-text value ("index", "difficulty", "dataset_cycle"):
//   a string is read as base-10 like std::stoll: leading white space and a sign allowed,
//     reading stops at the first non-digit ("4x2" is 4); no digits is std::invalid_argument
//     ("stoll"), outside the 64-bit range std::out_of_range ("stoll");
//   a JSON integer is taken as a signed 64-bit value, a floating-point number is truncated
//     toward zero (4.9 is 4; outside the 64-bit range: std::out_of_range);
//   anything else is the library's "type must be number, but is ..." error.
std::int64_t int_flexible(const json& value);

// The same for member `key` of `object`; a missing key is the library's key-not-found error.
std::int64_t get_int_flexible(const json& object, const std::string& key);

// Decimal target ("target"): the text of a string, or the decimal text of the value read as
// a 64-bit integer by the number rule of int_flexible; then every decimal digit in order,
// all other characters skipped, wrapping modulo 2^256 ("-12.5e3" is 1253).
U256 decimal_target(const json& value);

// ---- GET /status ------------------------------------------------------------------------

// "tip_hash": required string, the hash of the newest block.
std::string read_tip_hash(const json& status_answer);

// The entries of "peers" that are strings beginning with "https://", in order. "peers" may be
// an array (its elements), an object (its values), null (no entries) or any other single
// value (one entry); absent means no peers.
std::vector<std::string> https_peers(const json& status_answer);

// Appends to `nodes` each of https_peers(status_answer) not yet in it (exact text match);
// returns how many were added.
std::size_t add_new_peers(std::vector<std::string>& nodes, const json& status_answer);

// ---- POST /submit_work ------------------------------------------------------------------

// {"miner_address", "miner_pubkey", "nonce" (unsigned), "signature"}.
json submit_work_body(const std::string& miner_address, const std::string& miner_pubkey,
                      std::uint64_t nonce, const std::string& signature);

enum class ShareOutcome { block_found, accepted, rejected };

struct SubmitWorkAnswer {
  ShareOutcome outcome = ShareOutcome::rejected;
  std::string reason;  // set for a rejection only: "reason", default "unknown"
};

// "block_found" (default false) wins over "accepted" (default false); otherwise a rejection
// with "reason". The answer must be an object.
SubmitWorkAnswer read_submit_work_answer(const json& answer);

}  // namespace node_api
