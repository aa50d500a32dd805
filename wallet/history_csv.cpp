#include "wallet/history_csv.h"

#include <ctime>

#include "net/printable_text.h"
#include "wallet/amount.h"

namespace {

std::string iso_utc(double timestamp) {
  const std::optional<std::time_t> seconds = history_unix_time(timestamp);
  std::tm utc{};
  char text[32] = "";
  if (seconds && gmtime_r(&*seconds, &utc) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A node's text as a spreadsheet may safely show it.
std::string node_text_field(const std::string& text) {
  std::string shown = printable_excerpt(text);
  if (!shown.empty() && (shown[0] == '=' || shown[0] == '+' || shown[0] == '-' || shown[0] == '@'))
    shown.insert(0, 1, '\'');
  return csv_field(shown);
}

}  // namespace

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string history_csv(const std::vector<HistoryRecord>& records) {
  std::string csv = "timestamp,amount,direction,counterparty,block,details\r\n";
  for (const HistoryRecord& record : records) {
    const HistoryRow& row = record.row;
    const std::string details = row.detail.empty() ? row.label : row.label + " " + row.detail;
    csv += iso_utc(row.timestamp) + "," + exact_amount_text(row.amount) + "," + record.direction +
           "," + node_text_field(record.counterparty) + "," + std::to_string(record.block) + "," +
           node_text_field(details) + "\r\n";
  }
  return csv;
}
