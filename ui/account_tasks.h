#pragma once
// The dashboard's background work on the account: the balance poll, the history poll and the
// transfer task. Each start function claims its busy flag with an atomic exchange (a start while
// one of its kind runs does nothing), runs the work on a detached thread with its own copies of
// the texts, and returns at once. The thread writes its results into the AppState under
// account_mutex and clears its busy flag as its very last action.
#include <chrono>
#include <string>

#include "ui/app_state.h"
#include "wallet/account_balance.h"
#include "wallet/transfer.h"

// One frame of a poll's cadence: while the poll is not running, adds dt to its timer; when the
// sum would reach kAccountPollIntervalSeconds the timer goes back to 0 and the result is true
// (start a poll now). While the poll runs, the timer stands still and the result is false.
bool poll_is_due(double& timer, const std::atomic<bool>& busy, double dt);

// One balance poll of `address` at `node` into the state's balance fields; balance_error gets the
// failure's message (values read before the failure are kept).
void poll_balance_async(AppState* app, std::string node, std::string address);

// One history poll of `address` at `node`: the new records join tx_records (merge_history,
// ui/history_view.h) and tx_history is their grouped lines; on any failure the history stays as
// it was.
void poll_tx_history_async(AppState* app, std::string node, std::string address);

// Sends `amount` KRDN from the unlocked wallet to `recipient` through `node`, reporting each
// step in send_status ("insufficient spendable balance", "send failed: ...", "REJECTED: ...",
// "accepted into mempool, waiting for confirmation...", "CONFIRMED in block #N",
// "still not confirmed after 120s -- check balance later").
void submit_transfer_async(AppState* app, std::string node, std::string recipient, double amount,
                           ConfirmationTiming timing = {});

// The thread bodies, run on the calling thread (the start functions run these). Each clears its
// busy flag at the end.
void run_balance_poll(AppState* app, const std::string& node, const std::string& address);
void run_history_poll(AppState* app, const std::string& node, const std::string& address);
void run_transfer_task(AppState* app, const std::string& node, const std::string& recipient,
                       double amount, const ConfirmationTiming& timing);

// The schedule of one dashboard frame: starts whichever poll is due, for the wallet's address at
// first_node.
void schedule_account_polls(AppState& app, double dt);

// At shutdown: asks a running transfer to stop and waits until no background task runs any
// more, at most `limit` (each ends within one request's time limit). True when none runs: only
// then may the state be destroyed.
bool wait_for_account_tasks(AppState& app, std::chrono::milliseconds limit);

// The set_status of the transfer task: under account_mutex, send_status = text.
void set_send_status(AppState& app, const std::string& text);
