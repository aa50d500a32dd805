// kordan-cli history --wallet NAME --node URL: the dashboard's history list, once.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "cli/account_options.h"
#include "cli/commands.h"
#include "wallet/account_history.h"

namespace {

// Local date and time of a block, to the minute; whole seconds, fraction dropped.
std::string local_time_text(double timestamp) {
  // A node's nonsense (NaN, 1e300) must not overflow the conversion to time_t.
  if (!(std::fabs(timestamp) < 1e12)) return "unknown time    ";
  const std::time_t seconds = static_cast<std::time_t>(std::trunc(timestamp));
  std::tm local{};
  char text[32] = "unknown time    ";
  if (localtime_r(&seconds, &local) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

int cmd_history(const Args& args) {
  allow_only(args, {"wallet", "dir", "node", "password-file"}, 0);
  const std::string name = checked_wallet_name(required_option(args, "wallet"));
  const std::string node = node_option(args);
  const Wallet wallet = unlock_wallet(args, name);

  const std::vector<HistoryRow> rows = fetch_history(node, wallet.address);
  if (rows.empty()) std::printf("no transactions yet.\n");
  for (const HistoryRow& row : rows) {
    std::printf("%s  %+.4f  %s%s%s\n", local_time_text(row.timestamp).c_str(), row.amount,
                row.label.c_str(), row.detail.empty() ? "" : " ", row.detail.c_str());
  }
  return 0;
}
