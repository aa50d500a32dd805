#include "wallet/account_history.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "net/account_api.h"
#include "net/node_paths.h"
#include "net/printable_text.h"
#include "net/transport.h"

namespace {

using nlohmann::json;

constexpr std::size_t kShownAddressCharacters = 14;

// A node's text: cut first (which may split a character), then made printable.
std::string shortened(const std::string& address) {
  return printable_text(address.substr(0, kShownAddressCharacters)) + "...";
}

std::string sent_detail(const json* recipients) {
  if (recipients != nullptr && recipients->size() == 1)
    return "to " + shortened(node_api::recipient_address(recipients->front()));
  const std::size_t count = recipients != nullptr ? recipients->size() : 0;
  return "to " + std::to_string(count) + " recipients";
}

// The record's "index", or nothing when it is there but no integer we can read (a text, a value
// out of range).
std::optional<std::int64_t> readable_block_index(const json& record) {
  try {
    return node_api::block_index(record);
  } catch (const json::type_error&) {
    return std::nullopt;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

void append_rows_of_block(const json& record, const std::string& address,
                          std::vector<HistoryRecord>& rows) {
  const double timestamp = node_api::block_timestamp(record);
  const bool mined = node_api::block_miner_address(record) == address;
  // Our own block's row names its index, so a bad one fails the answer as any bad member does.
  // Another block's index only numbers its rows: one odd record is left out, not the history.
  const std::optional<std::int64_t> index =
      mined ? node_api::block_index(record) : readable_block_index(record);
  if (!index) return;
  const std::int64_t block = *index;
  if (mined) {
    rows.push_back(
        {{timestamp, "Mined block #" + std::to_string(block), "", node_api::block_reward(record)},
         "mined",
         "",
         block});
  }
  const json* transfer = node_api::block_transfer(record);
  if (transfer == nullptr) return;
  const std::string sender = node_api::transfer_from_address(*transfer);
  const json* recipients = node_api::transfer_recipients(*transfer);
  if (recipients != nullptr) {
    for (const json& recipient : *recipients) {
      if (node_api::recipient_address(recipient) == address)
        rows.push_back({{timestamp, "Received", "from " + shortened(sender),
                         node_api::recipient_amount(recipient)},
                        "received",
                        sender,
                        block});
    }
  }
  if (sender == address) {
    const bool single = recipients != nullptr && recipients->size() == 1;
    rows.push_back(
        {{timestamp, "Sent", sent_detail(recipients), -node_api::transfer_amount(*transfer)},
         "sent",
         single ? node_api::recipient_address(recipients->front()) : "",
         block});
  }
}

}  // namespace

std::optional<std::time_t> history_unix_time(double timestamp) {
  // Beyond about 30,000 years either way, or not a number at all: nothing a clock can show, and
  // the conversion itself would be undefined.
  constexpr double kLimit = 1e12;
  if (!(std::fabs(timestamp) < kLimit)) return std::nullopt;
  return static_cast<std::time_t>(std::trunc(timestamp));
}

std::vector<HistoryRecord> history_records(const json& list, const std::string& address) {
  std::vector<HistoryRecord> rows;
  for (const json* record : node_api::block_records(list))
    append_rows_of_block(*record, address, rows);
  return rows;
}

std::vector<HistoryRow> rows_of(const std::vector<HistoryRecord>& records) {
  std::vector<HistoryRow> rows;
  rows.reserve(records.size());
  for (const HistoryRecord& record : records) rows.push_back(record.row);
  return rows;
}

std::vector<HistoryRow> history_rows(const json& list, const std::string& address) {
  return rows_of(history_records(list, address));
}

std::vector<HistoryRecord> fetch_history_records(const std::string& node,
                                                 const std::string& address) {
  return history_records(http_get_json(node_api::address_history_url(node, address)), address);
}

std::vector<HistoryRow> fetch_history(const std::string& node, const std::string& address) {
  return rows_of(fetch_history_records(node, address));
}
