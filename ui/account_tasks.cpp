/*
 * Keeps blocking node requests off the frame loop: schedule_account_polls advances two timers and
 * hands due work to detached threads, which fetch without holding account_mutex and lock it only
 * to publish. A busy flag is claimed before its thread exists; afterwards the thread clears it, or
 * the start function does if no thread could be started. The threads hold a bare AppState pointer,
 * so wait_for_account_tasks watches those same flags before the state may go.
 */
#include "ui/account_tasks.h"

#include <exception>
#include <thread>
#include <utility>

#include "wallet/account_balance.h"
#include "ui/history_view.h"
#include "wallet/account_history.h"

// Time past the interval is dropped, not carried over: with an interval of 5, a timer at 4.99 and
// a dt of 0.02 give true and a timer of 0, not 0.01.
bool poll_is_due(double& timer, const std::atomic<bool>& busy, double dt) {
  if (busy.load()) return false;
  if (timer + dt >= kAccountPollIntervalSeconds) {
    timer = 0;
    return true;
  }
  timer += dt;
  return false;
}

void set_send_status(AppState& app, const std::string& text) {
  std::lock_guard lock(app.account_mutex);
  app.send_status = text;
}

void run_balance_poll(AppState* app, const std::string& node, const std::string& address) {
  BalanceUpdate update;
  try {
    update = fetch_balance(node, address);
  } catch (const std::exception& error) {
    update.error = error.what();  // out of memory, say; fetch_balance reports the rest itself
  }
  {
    std::lock_guard lock(app->account_mutex);
    if (update.balance) app->balance = *update.balance;
    if (update.spendable_balance) app->spendable_balance = *update.spendable_balance;
    if (update.nonce) app->account_nonce = *update.nonce;
    if (update.blocks_mined) app->blocks_mined = *update.blocks_mined;
    if (update.token) app->token = std::move(*update.token);
    // Assigned even when the poll succeeded, so that an earlier failure's message does not linger.
    app->balance_error = std::move(update.error);
  }
  // Must follow the release of account_mutex: once the flag is false, the state may be destroyed,
  // mutex included.
  app->balance_poll_busy.store(false);
}

void run_history_poll(AppState* app, const std::string& node, const std::string& address) {
  try {
    // Fetched before locking, so a slow node never holds up other users of account_mutex.
    const std::vector<HistoryRecord> fresh = fetch_history_records(node, address);
    std::lock_guard lock(app->account_mutex);
    app->tx_records = merge_history(app->tx_records, fresh);
    app->tx_history = grouped_history(app->tx_records);
    ++app->history_polls;
  } catch (...) {
    // A failed poll leaves the shown history as it was; the next one comes in 5 seconds.
  }
  app->history_poll_busy.store(false);
}

void run_transfer_task(AppState* app, const std::string& node, const std::string& recipient,
                       double amount, const ConfirmationTiming& timing) {
  try {
    run_transfer(
        node, app->wallet, recipient, amount,
        [app](const std::string& status) {
          // Takes and releases account_mutex itself, so the lock below must not be widened to
          // cover this call.
          set_send_status(*app, status);
          // rfind from position 0 matches only at the start. With the prefix "REJECTED: ", the
          // status "REJECTED: bad nonce" leaves "bad nonce" as last_refusal.
          if (status.rfind(kRejectedPrefix, 0) == 0) {
            std::lock_guard lock(app->account_mutex);
            ++app->transfers_refused;
            app->last_refusal = status.substr(kRejectedPrefix.size());
          }
        },
        app->background_stop.get_token(), timing);
  } catch (const std::exception& error) {
    // run_transfer turns its own failures into status lines; this is only the callback's.
    set_send_status(*app, std::string(kSendFailedPrefix) + error.what());
  }
  app->send_busy.store(false);
}

void poll_balance_async(AppState* app, std::string node, std::string address) {
  // Testing and claiming are one step; a separate load and store could let two callers both start
  // a poll.
  if (app->balance_poll_busy.exchange(true)) return;
  try {
    // std::thread stores its own strings, so the references run_balance_poll receives do not
    // depend on the caller's.
    std::thread(run_balance_poll, app, std::move(node), std::move(address)).detach();
  } catch (const std::exception& error) {
    {
      std::lock_guard lock(app->account_mutex);
      app->balance_error = std::string(kBalancePollStartFailedPrefix) + error.what();
    }
    // No thread exists to clear the flag here; left set, it would block every later balance poll.
    app->balance_poll_busy.store(false);
  }
}

void poll_tx_history_async(AppState* app, std::string node, std::string address) {
  if (app->history_poll_busy.exchange(true)) return;
  try {
    std::thread(run_history_poll, app, std::move(node), std::move(address)).detach();
  } catch (...) {
    app->history_poll_busy.store(false);
  }
}

void submit_transfer_async(AppState* app, std::string node, std::string recipient, double amount,
                           ConfirmationTiming timing) {
  if (app->send_busy.exchange(true)) return;
  try {
    std::thread(run_transfer_task, app, std::move(node), std::move(recipient), amount, timing)
        .detach();
  } catch (const std::exception& error) {
    set_send_status(*app, std::string(kCouldNotStartSendPrefix) + error.what());
    app->send_busy.store(false);
  }
}

void schedule_account_polls(AppState& app, double dt) {
  if (poll_is_due(app.balance_poll_timer, app.balance_poll_busy, dt))
    poll_balance_async(&app, first_node(app), app.wallet_address);
  if (poll_is_due(app.history_poll_timer, app.history_poll_busy, dt))
    poll_tx_history_async(&app, first_node(app), app.wallet_address);
}

bool wait_for_account_tasks(AppState& app, std::chrono::milliseconds limit) {
  // Only the transfer receives the stop token; running polls have to finish by themselves.
  app.background_stop.request_stop();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto any_running = [&app] {
    return app.balance_poll_busy.load() || app.history_poll_busy.load() || app.send_busy.load();
  };
  // Flags are tested before the deadline, so an idle state gives true even with a limit of zero.
  while (any_running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
