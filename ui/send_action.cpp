#include "ui/send_action.h"

#include <exception>

#include "ui/account_tasks.h"
#include "wallet/send_input.h"

void send_clicked(AppState& app) {
  double amount = 0;
  std::string recipient;
  std::string node;
  try {
    amount = parse_amount(app.send_amount_input);
    recipient = resolve_recipient(app.wallet_dir, app.send_to_input);
    node = first_node(app);
  } catch (const std::exception& error) {
    set_send_status(app, std::string(kInvalidAmountPrefix) + error.what());
    return;
  }
  submit_transfer_async(&app, std::move(node), std::move(recipient), amount);
}
