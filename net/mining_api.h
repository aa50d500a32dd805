#pragma once
// Wire contract of the node's mining endpoints (/work, /status, /submit_work): how the
// client reads the values of their answers and builds its request body. Pure functions over
// JSON values; errors are the JSON library's exceptions (and std::invalid_argument /
// std::out_of_range from text-to-integer reading), with messages the callers show.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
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

// Longest peer address taken from a node; longer ones are passed over.
inline constexpr std::size_t kMaxPeerUrlBytes = 256;

// Whether a peer entry can be a node to ask: a string beginning with "https://", at most
// kMaxPeerUrlBytes long, of printable UTF-8 only (it is shown as the current node).
bool is_usable_peer(const json& entry);

// The usable entries of "peers" (is_usable_peer), in order. "peers" may be an array (its
// elements), an object (its values), null (no entries) or any other single value (one entry);
// absent means no peers.
std::vector<std::string> https_peers(const json& status_answer);

// The node list of a run and the peers it learns: a node answer may name any number of peers,
// so lookups are by set and adoption is capped.
struct NodeList {
  std::vector<std::string> nodes;         // in the order they are asked
  std::unordered_set<std::string> known;  // the same texts, for lookups
  std::size_t adopted = 0;                // peers added by add_new_peers so far

  explicit NodeList(std::vector<std::string> initial = {});
};

// Appends the usable peers of `status_answer` that `list` does not know yet, in order, until
// `max_adopted` peers were adopted over the list's life; stops early once `*stop` is set (when
// given). Returns how many were added now.
std::size_t add_new_peers(NodeList& list, const json& status_answer, std::size_t max_adopted,
                          const std::atomic<bool>* stop = nullptr);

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
// with "reason" (printable_excerpt, net/printable_text.h). The answer must be an object.
SubmitWorkAnswer read_submit_work_answer(const json& answer);

}  // namespace node_api
