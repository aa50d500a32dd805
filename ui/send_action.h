#pragma once
// What the send form of the mining panel does: "Send" checks what was typed and opens the
// confirmation; only the confirmation's "Send" starts the transfer.
#include "ui/app_state.h"

// Clears the previous send's status, then reads the Amount box (wallet/amount.h) and the To box
// (an address, a local wallet's name or a contact: checked_recipient, wallet/send_input.h). A
// refused amount sets send_status to "invalid amount: " and the reason, a refused recipient to
// "invalid recipient: " and the reason; nothing opens then. Otherwise send_review holds what
// will be sent, for the user to confirm. Does nothing while a transfer runs.
void send_clicked(AppState& app);

// The confirmation's "Send": starts the transfer task at the reviewed node for the reviewed
// recipient and amount, closes the review and empties the To and Amount boxes.
void send_confirmed(AppState& app);

// The confirmation's "Cancel" (or Escape): closes the review; send_status says nothing was sent.
void send_cancelled(AppState& app);

inline constexpr const char* kSendCancelledStatus = "not sent";
