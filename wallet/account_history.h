#pragma once
// The recent history of an address, as rows for the dashboard's history list and the command
// line, built from the node's block records (GET /transactions?address=<address>&limit=25).

#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// One history row. The dashboard's AppState::TxHistoryEntry has the same fields.
struct HistoryRow {
  double timestamp = 0;  // the block's time, Unix seconds
  std::string label;     // "Mined block #<index>", "Received" or "Sent"
  std::string detail;    // "" for a mined block, "from <sender>..." or "to <recipient>..." or
                         // "to <n> recipients"
  double amount = 0;     // KRDN: the reward, the amount received, or minus the amount sent

  bool operator==(const HistoryRow&) const = default;
};

// A history row with what the short texts leave out, for exports.
struct HistoryRecord {
  HistoryRow row;
  std::string direction;     // "mined", "received" or "sent"
  std::string counterparty;  // the whole address of the sender or the single recipient, as the
                             // node sent it (not yet made printable); empty for a mined block or
                             // a transfer to several recipients
  std::int64_t block = 0;    // the block's "index" (default 0)
};

// A row's time as the system's time type, whole seconds (fraction cut), or nothing when the
// node's value is not a number or too far from now for any calendar (NaN, 1e300).
std::optional<std::time_t> history_unix_time(double timestamp);

// The rows for `address` from a transaction list, in the node's order. Per block record: a
// "Mined block #" row when the address mined it, a "Received" row for every recipient entry
// that is the address, then a "Sent" row when the address sent the block's transfer. Counterparty
// addresses are cut to their first 14 bytes, made printable (net/printable_text.h) and followed
// by "...".
// Throws the JSON library's error when a record or a transfer is not an object or a member has
// the wrong type: such an answer gives no rows at all. One exception: a record that the address
// did not mine and whose "index" is no integer (a text, a number out of range) only gives no
// rows of its own.
std::vector<HistoryRow> history_rows(const nlohmann::json& list, const std::string& address);

// history_rows with the whole counterparty and the block of every row.
std::vector<HistoryRecord> history_records(const nlohmann::json& list, const std::string& address);

// GET the address's history from `node` and build its rows. Throws the transport's, the JSON
// parser's or history_rows' errors; the dashboard keeps its shown history when it throws.
std::vector<HistoryRow> fetch_history(const std::string& node, const std::string& address);
std::vector<HistoryRecord> fetch_history_records(const std::string& node,
                                                 const std::string& address);

// The rows of `records`, in order.
std::vector<HistoryRow> rows_of(const std::vector<HistoryRecord>& records);
