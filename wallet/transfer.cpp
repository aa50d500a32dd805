/*
 * Carries one transfer from balance check to confirmation. submit reads the account, signs and
 * posts, and hands back a Submission without reporting anything; run_transfer turns that into a
 * status line and, if the node accepted, polls the recent transactions until confirming_block
 * finds the sender and nonce. The nonce read at the start is therefore the thread that ties the
 * posted transfer to its block. The stop token is checked again after each request, so that a
 * result arriving after a stop is dropped instead of reported.
 */
#include "wallet/transfer.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "net/account_api.h"
#include "net/canonical_json.h"
#include "net/node_paths.h"
#include "net/transport.h"
#include "wallet/keys.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Sleeps until `until`; returns false at once when `stop` is triggered.
bool wait_unless_stopped(const std::stop_token& stop, Clock::time_point until) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // Nobody notifies this condition variable and the predicate is constantly false, so a spurious
  // wakeup goes back to sleep and only the deadline or the stop token ends the wait. The mutex
  // exists only because the call needs a lock.
  wake.wait_until(lock, stop, until, [] { return false; });
  return !stop.stop_requested();
}

double unix_time_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()) /
         1'000'000'000.0;
}

std::string text_of(std::string_view view) { return std::string(view); }

// How the first part of a transfer went, up to the node's verdict.
struct Submission {
  enum class Step { cancelled, insufficient_balance, rejected, accepted } step = Step::cancelled;
  std::int64_t nonce = 0;  // what a confirming block's transfer carries
  std::string reason;      // the node's, when rejected
};

// Steps up to and including the post. Throws what the transport, the JSON library and the
// signing throw. Reports nothing: the caller turns the result into a status line.
Submission submit(const std::string& node, const Wallet& sender, const std::string& recipient,
                  double amount, const std::stop_token& stop) {
  using Step = Submission::Step;
  // Nonce, balance and spendable balance all come from this one answer, so they describe the
  // account at the same moment.
  const json balance_answer = http_get_json(node_api::balance_url(node, sender.address));
  const std::int64_t nonce = node_api::read_account_nonce(balance_answer);
  const double balance = node_api::read_balance(balance_answer);
  const double spendable = node_api::read_spendable_balance(balance_answer, balance);
  // Last check before the post: a stop seen here means nothing was sent.
  if (stop.stop_requested()) return {Step::cancelled, nonce, ""};
  // The fee comes on top of the amount, so with any fee above zero a spendable balance of 10
  // cannot send 10.
  if (amount + node_api::kTransferFee > spendable) return {Step::insufficient_balance, nonce, ""};

  // The same payload object is serialized for signing and then used for the posted body, so it
  // must not change in between, timestamp included.
  canonical_json::TransferPayload payload;
  payload.fee = node_api::kTransferFee;
  payload.from_address = sender.address;
  payload.nonce = nonce;  // the node names the nonce the next transfer must carry: no increment
  payload.recipients.push_back({recipient, amount});
  payload.timestamp = unix_time_now();
  const std::string signature =
      sign_message_b64(sender.key.get(), canonical_json::serialize(payload));
  const json answer = http_post_json(
      node_api::submit_transfer_url(node),
      node_api::submit_transfer_body(payload, sender.public_key_hex, signature));
  node_api::SubmitTransferAnswer verdict = node_api::read_submit_transfer_answer(answer);
  // The post has already been made here, so a cancelled result does not mean that the node refused
  // or never saw the transfer.
  if (stop.stop_requested()) return {Step::cancelled, nonce, ""};
  if (!verdict.accepted) return {Step::rejected, nonce, std::move(verdict.reason)};
  return {Step::accepted, nonce, ""};
}

}  // namespace

std::optional<std::int64_t> confirming_block(const json& list, const std::string& sender,
                                             std::int64_t nonce) {
  for (const json* record : node_api::block_records(list)) {
    if (!record->is_object()) continue;
    const json* transfer = node_api::block_transfer(*record);
    if (transfer == nullptr) continue;
    // The sender is compared first, so the nonce is read only from this sender's transfers and a
    // missing one in somebody else's cannot throw.
    if (node_api::transfer_from_address(*transfer) == sender &&
        node_api::transfer_nonce(*transfer) == nonce)
      return node_api::required_block_index(*record);
  }
  return std::nullopt;
}

std::string not_confirmed_status(std::chrono::milliseconds confirmation_limit) {
  const auto milliseconds = confirmation_limit.count();
  std::string seconds = std::to_string(milliseconds / 1000);
  if (milliseconds % 1000 != 0) {
    // Adding 1000 keeps the leading zeros of the remainder: 1050 ms leaves 50, which becomes
    // "1050", then "050", then "05", giving "1.05". The trimming loop stops because a non-zero
    // remainder has a non-zero digit.
    std::string fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    seconds += "." + fraction;
  }
  return "still not confirmed after " + seconds + "s -- check balance later";
}

TransferOutcome run_transfer(const std::string& node, const Wallet& sender,
                             const std::string& recipient, double amount,
                             const TransferStatusCallback& report, std::stop_token stop,
                             const ConfirmationTiming& timing) {
  using Step = Submission::Step;
  if (stop.stop_requested()) return TransferOutcome::cancelled;
  Submission submission;
  try {
    submission = submit(node, sender, recipient, amount, stop);
  } catch (const std::exception& error) {
    // An error that arrives after a stop counts as the cancellation, so no "send failed" line
    // follows it.
    if (stop.stop_requested()) return TransferOutcome::cancelled;
    report(text_of(kSendFailedPrefix) + error.what());
    return TransferOutcome::failed;
  }
  switch (submission.step) {
    case Step::cancelled:
      return TransferOutcome::cancelled;
    case Step::insufficient_balance:
      report(text_of(kInsufficientSpendableStatus));
      return TransferOutcome::insufficient_balance;
    case Step::rejected:
      report(text_of(kRejectedPrefix) + submission.reason);
      return TransferOutcome::rejected;
    case Step::accepted:
      report(text_of(kAwaitingConfirmationStatus));
      break;
  }

  // The limit runs from the node's acceptance; time spent in submit does not use it up.
  const Clock::time_point deadline = Clock::now() + timing.confirmation_limit;
  while (Clock::now() < deadline) {
    // Waiting comes before looking, so with the default timing the first look is about 2 seconds
    // after acceptance. The deadline is tested only before the wait: one begun at 119 s still gets
    // its look at about 121 s.
    if (!wait_unless_stopped(stop, Clock::now() + timing.poll_interval))
      return TransferOutcome::cancelled;
    try {
      const json list = http_get_json(node_api::recent_transactions_url(node));
      if (stop.stop_requested()) return TransferOutcome::cancelled;
      if (const auto index = confirming_block(list, sender.address, submission.nonce)) {
        report(text_of(kConfirmedPrefix) + std::to_string(*index));
        return TransferOutcome::confirmed;
      }
    } catch (const std::exception&) {
      // A node that is briefly away or a malformed list must not end the watch: the transfer
      // may still be mined. This look is abandoned; the next one comes after the interval.
    }
  }
  // Catches a stop that came during a last look that failed, where the exception skipped the check
  // inside the loop.
  if (stop.stop_requested()) return TransferOutcome::cancelled;
  report(not_confirmed_status(timing.confirmation_limit));
  return TransferOutcome::not_confirmed;
}
