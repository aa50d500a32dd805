#include "ui/send_action.h"

#include <exception>

#include "ui/account_tasks.h"
#include "wallet/send_input.h"

void send_clicked(AppState& app) {
  if (app.send_busy.load()) return;
  set_send_status(app, "");
  app.send_review.open = false;
  SendReview review;
  try {
    review.amount = parse_amount_text(app.send_amount_input);
  } catch (const std::exception& error) {
    set_send_status(app, std::string(kInvalidAmountPrefix) + error.what());
    return;
  }
  try {
    review.recipient = checked_recipient(app.wallet_dir, app.send_to_input);
    review.node = first_node(app);
  } catch (const AmbiguousRecipientError& error) {
    set_send_status(app, error.what());
    return;
  } catch (const std::exception& error) {
    set_send_status(app, std::string(kInvalidRecipientPrefix) + error.what());
    return;
  }
  {
    std::lock_guard lock(app.account_mutex);
    review.spendable = app.spendable_balance;
  }
  review.open = true;
  app.send_review = std::move(review);
}

void send_confirmed(AppState& app) {
  if (!app.send_review.open) return;
  app.send_review.open = false;
  submit_transfer_async(&app, app.send_review.node, app.send_review.recipient.address,
                        app.send_review.amount.krdn);
  // What was typed is on its way (the status line follows it): a second "Send" must not find it
  // there to send again.
  set_text_box(app.send_to_input, "");
  set_text_box(app.send_amount_input, "");
}

void send_cancelled(AppState& app) {
  if (!app.send_review.open) return;
  app.send_review.open = false;
  set_send_status(app, kSendCancelledStatus);
}
