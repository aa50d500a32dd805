#pragma once
// Wire contract of the node's account endpoints (/balance, /transactions, /submit_transfer):
// how the client reads the members of their answers and builds the transfer body. Members
// are read one at a time so that a caller can store each value as soon as it is read; errors
// are the JSON library's exceptions (std::out_of_range for a number that does not fit its
// integer), with messages the callers show.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/canonical_json.h"

namespace node_api {

using nlohmann::json;

// Fee of every transfer, in KRDN.
inline constexpr double kTransferFee = 0.01;

// ---- GET /balance/<address> -------------------------------------------------------------

double read_balance(const json& answer);                            // "balance", required number
double read_spendable_balance(const json& answer, double balance);  // default: `balance`
std::int64_t read_account_nonce(const json& answer);                // "nonce", required integer
// "blocks_mined", required number: a fraction is cut toward zero, true and false count as
// 1 and 0, and a value outside the 32-bit range is std::out_of_range.
std::int32_t read_blocks_mined(const json& answer);
// "token", default "KRDN"; a ticker, so printable_excerpt (net/printable_text.h) keeps at most
// kMaxTokenBytes of it.
inline constexpr std::size_t kMaxTokenBytes = 16;
std::string read_token(const json& answer);

// ---- GET /transactions ------------------------------------------------------------------

// The block records of a transaction list in the order the JSON library walks any value:
// an array's elements, an object's member values (ascending key order), nothing for null,
// and any other value as one record. The pointers refer into `list`.
std::vector<const json*> block_records(const json& list);

// Members of a block record; each throws the library's type error when the record is not an
// object.
std::int64_t block_index(const json& record);           // "index", default 0
std::int64_t required_block_index(const json& record);  // "index", required
double block_timestamp(const json& record);             // "timestamp", default 0
std::string block_miner_address(const json& record);    // "miner_address", default ""
double block_reward(const json& record);                // "reward", default 0
// "transfer": nullptr when absent or null; any other value is returned as it is (a
// non-object then fails when one of its members is read).
const json* block_transfer(const json& record);

// Members of a transfer; each throws when the transfer is not an object.
std::string transfer_from_address(const json& transfer);  // "from_address", default ""
double transfer_amount(const json& transfer);             // "amount", default 0
std::int64_t transfer_nonce(const json& transfer);        // "nonce", required
// "recipients" when it is an array, else nullptr (absent or another type).
const json* transfer_recipients(const json& transfer);

// Members of a recipient object; each throws when the recipient is not an object.
std::string recipient_address(const json& recipient);  // "address", default ""
double recipient_amount(const json& recipient);        // "amount", default 0

// ---- POST /submit_transfer --------------------------------------------------------------

// The request body for a signed transfer: "fee", "from_address", "nonce", "recipients"
// (objects with "address" and "amount"), "timestamp" taken from `signed_payload` (the values
// whose canonical text was signed), plus "sender_pubkey" and "signature".
json submit_transfer_body(const canonical_json::TransferPayload& signed_payload,
                          const std::string& sender_pubkey, const std::string& signature);

struct SubmitTransferAnswer {
  bool accepted = false;  // "accepted", default false
  std::string reason;     // when not accepted: "reason", default "unknown", as printable_excerpt
                          // (net/printable_text.h) gives it
};

SubmitTransferAnswer read_submit_transfer_answer(const json& answer);

}  // namespace node_api
