/*
 * Turns parsed node answers into plain values, one member per call, and builds the JSON body for a
 * signed transfer. Reading goes downward: block_records, block_transfer and transfer_recipients
 * yield pointers into the parsed answer, and the small readers take values from what those point
 * to. The answer must therefore outlive the pointers and stay unmodified while they are in use.
 */
#include "net/account_api.h"

#include "net/json_read.h"
#include "net/printable_text.h"

namespace node_api {

double read_balance(const json& answer) { return json_read::required_number(answer, "balance"); }

double read_spendable_balance(const json& answer, double balance) {
  return json_read::number_or(answer, "spendable_balance", balance);
}

std::int64_t read_account_nonce(const json& answer) {
  return json_read::required_int64(answer, "nonce");
}

std::int32_t read_blocks_mined(const json& answer) {
  return json_read::to_int32(answer.at("blocks_mined"));
}

std::string read_token(const json& answer) {
  return printable_excerpt(json_read::string_or(answer, "token", "KRDN"), kMaxTokenBytes);
}

std::vector<const json*> block_records(const json& list) {
  std::vector<const json*> records;
  // Binding by reference matters: a copy would leave each stored pointer dangling at the end of
  // its pass.
  for (const json& record : list) records.push_back(&record);
  return records;
}

// A missing index reads as 0, just like a real 0; required_block_index throws instead.
std::int64_t block_index(const json& record) { return json_read::int64_or(record, "index", 0); }

std::int64_t required_block_index(const json& record) {
  return json_read::required_int64(record, "index");
}

double block_timestamp(const json& record) {
  return json_read::number_or(record, "timestamp", 0.0);
}

std::string block_miner_address(const json& record) {
  return json_read::string_or(record, "miner_address", "");
}

double block_reward(const json& record) { return json_read::number_or(record, "reward", 0.0); }

const json* block_transfer(const json& record) {
  const json* transfer = json_read::find_member(record, "transfer");
  return (transfer == nullptr || transfer->is_null()) ? nullptr : transfer;
}

std::string transfer_from_address(const json& transfer) {
  return json_read::string_or(transfer, "from_address", "");
}

double transfer_amount(const json& transfer) {
  return json_read::number_or(transfer, "amount", 0.0);
}

std::int64_t transfer_nonce(const json& transfer) {
  return json_read::required_int64(transfer, "nonce");
}

const json* transfer_recipients(const json& transfer) {
  const json* recipients = json_read::find_member(transfer, "recipients");
  return (recipients != nullptr && recipients->is_array()) ? recipients : nullptr;
}

std::string recipient_address(const json& recipient) {
  return json_read::string_or(recipient, "address", "");
}

double recipient_amount(const json& recipient) {
  return json_read::number_or(recipient, "amount", 0.0);
}

json submit_transfer_body(const canonical_json::TransferPayload& signed_payload,
                          const std::string& sender_pubkey, const std::string& signature) {
  // Starts as an array because a default json value is null: with no recipients the body still
  // carries [].
  json recipients = json::array();
  for (const canonical_json::Recipient& r : signed_payload.recipients) {
    recipients.push_back(json{{"address", r.address}, {"amount", r.amount}});
  }
  // The signed values go in unchanged and the recipients keep their order, since a node rebuilds
  // the signed text from them and another order would give other bytes.
  return json{{"fee", signed_payload.fee},
              {"from_address", signed_payload.from_address},
              {"nonce", signed_payload.nonce},
              {"recipients", std::move(recipients)},
              {"sender_pubkey", sender_pubkey},
              {"signature", signature},
              {"timestamp", signed_payload.timestamp}};
}

SubmitTransferAnswer read_submit_transfer_answer(const json& answer) {
  SubmitTransferAnswer result;
  result.accepted = json_read::bool_or(answer, "accepted", false);
  // An answer without "accepted" also comes here and, if it lacks a reason too, reads "unknown";
  // an accepted one leaves the reason empty.
  if (!result.accepted)
    result.reason = printable_excerpt(json_read::string_or(answer, "reason", "unknown"));
  return result;
}

}  // namespace node_api
