#include "wallet/history_csv.h"

#include <cmath>
#include <ctime>
#include <string_view>

#include "net/printable_text.h"
#include "wallet/amount.h"

namespace {

// 10000-01-01T00:00:00Z: four-digit years only, which every reader of ISO 8601 takes.
constexpr std::time_t kFirstUnwrittenSecond = 253'402'300'800;

std::string iso_utc(double timestamp) {
  const std::optional<std::time_t> seconds = history_unix_time(timestamp);
  std::tm utc{};
  char text[32] = "";
  if (seconds && *seconds >= 0 && *seconds < kFirstUnwrittenSecond &&
      gmtime_r(&*seconds, &utc) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The amount, or an empty field for a number no transfer or reward can have.
std::string amount_field(double amount) {
  constexpr double kLargest = static_cast<double>(kMaxAmountUnits / kUnitsPerKrdn);
  if (!(std::fabs(amount) <= kLargest)) return "";
  return exact_amount_text(amount);
}

// Characters a spreadsheet starts a formula with, in ASCII and full width.
bool starts_formula(char32_t c) {
  switch (c) {
    case U'=':
    case U'+':
    case U'-':
    case U'@':
    case U'\uFF1D':
    case U'\uFF0B':
    case U'\uFF0D':
    case U'\uFF20':
      return true;
    default:
      return false;
  }
}

// Whether a spreadsheet could run `text` as a formula: its first character after any blanks
// (which spreadsheets skip) starts one.
bool reads_as_formula(std::string_view text) {
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = utf8_sequence_at(text, c);
    if (length == 0) return false;
    if (c != U' ' && !is_invisible_character(c)) return starts_formula(c);
    text.remove_prefix(length);
  }
  return false;
}

// A node's text as a spreadsheet may safely show it.
std::string node_text_field(const std::string& text) {
  std::string shown = printable_excerpt(text);
  if (reads_as_formula(shown)) shown.insert(0, 1, '\'');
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
    csv += iso_utc(row.timestamp) + "," + amount_field(row.amount) + "," + record.direction + "," +
           node_text_field(record.counterparty) + "," + std::to_string(record.block) + "," +
           node_text_field(details) + "\r\n";
  }
  return csv;
}
