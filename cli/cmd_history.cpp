// kordan-cli history --wallet NAME --node URL [--csv]: the dashboard's history list, once, or
// as CSV (wallet/history_csv.h) for a spreadsheet.
#include <cstdio>
#include <ctime>

#include "cli/account_options.h"
#include "cli/commands.h"
#include "net/printable_text.h"
#include "wallet/account_history.h"
#include "wallet/history_csv.h"

namespace {

// Local date and time of a block, to the minute; whole seconds, fraction dropped.
std::string local_time_text(double timestamp) {
  const std::optional<std::time_t> seconds = history_unix_time(timestamp);
  std::tm local{};
  char text[32] = "unknown time    ";
  if (seconds && localtime_r(&*seconds, &local) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

int cmd_history(const Args& args) {
  allow_only(args, {"wallet", "dir", "node", "proxy", "password-file", "csv"}, 0);
  const std::string name = checked_wallet_name(required_option(args, "wallet"));
  const std::string node = node_option(args);
  const Wallet wallet = unlock_wallet(args, name);

  const std::vector<HistoryRecord> records = fetch_history_records(node, wallet.address);
  if (args.option("csv")) {
    std::fputs(history_csv(records).c_str(), stdout);
    return 0;
  }
  const std::vector<HistoryRow> rows = rows_of(records);
  if (rows.empty()) std::printf("no transactions yet.\n");
  for (const HistoryRow& row : rows) {
    std::printf("%s  %+.4f  %s%s%s\n", local_time_text(row.timestamp).c_str(), row.amount,
                row.label.c_str(), row.detail.empty() ? "" : " ",
                printable_text(row.detail).c_str());
  }
  return 0;
}
