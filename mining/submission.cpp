#include "mining/submission.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "net/mining_api.h"
#include "net/transport.h"
#include "wallet/keys.h"

namespace {

// Nodes say "stale job" (or "stale share", "Stale"...) when a solution's job is no longer on the
// tip: the miner's share of the race every block ends, not a fault of the solution.
bool refused_as_stale(const std::string& reason) {
  std::string lower = reason;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("stale") != std::string::npos;
}

}  // namespace

void submit_solution(MiningEngine& engine, const FoundSolution& solution, long timeout_seconds) {
  std::string signature;
  try {
    signature = sign_message_b64(engine.wallet.key.get(), to_hex(solution.digest.data(), 32));
  } catch (const std::exception& e) {
    engine.solution_queue.finish(solution, SubmissionOutcome::failed, {}, e.what());
    throw;
  }
  nlohmann::json body = node_api::submit_work_body(engine.miner_address, engine.miner_pubkey,
                                                   solution.nonce, signature);
  std::string node;
  {
    // The coordinator's node now, which may have changed since this job was handed out.
    std::lock_guard<std::mutex> lock(engine.nodes_mutex);
    node = engine.current_node;
  }
  std::string event;
  SubmissionOutcome outcome = SubmissionOutcome::failed;
  std::string failure;
  try {
    nlohmann::json answer = http_post_json(node + "/submit_work", body, timeout_seconds);
    node_api::SubmitWorkAnswer read = node_api::read_submit_work_answer(answer);
    switch (read.outcome) {
      case node_api::ShareOutcome::block_found:
        outcome = SubmissionOutcome::block_found;
        engine.consecutive_rejects = 0;
        engine.job_closed = true;
        event = "BLOCK CLOSED! #" + std::to_string(solution.job_index);
        break;
      case node_api::ShareOutcome::accepted:
        outcome = SubmissionOutcome::accepted;
        engine.consecutive_rejects = 0;
        event = "share accepted";
        break;
      case node_api::ShareOutcome::rejected:
        outcome = refused_as_stale(read.reason) ? SubmissionOutcome::refused_stale
                                                : SubmissionOutcome::rejected;
        engine.consecutive_rejects += 1;
        event = "rejected: " + read.reason;
        break;
    }
    // The node answers again: whatever made its submissions fail is over.
    engine.submissions_failing = false;
  } catch (const std::exception& e) {
    failure = node + ": " + e.what();
    event = std::string("submit failed: ") + e.what();
  }
  engine.solution_queue.finish(solution, outcome, node, failure);
  engine.set_last_event(event);
}

void hand_over_solution(MiningEngine& engine, const MiningEngine::Work& job,
                        std::uint64_t job_serial, std::uint64_t nonce, const std::uint8_t* digest) {
  FoundSolution found;
  found.job_index = job.index;
  found.job_serial = job_serial;
  // A solo job's solution closes its block; a pool cannot say which of its shares will.
  found.closes_block = !job.has_pool_miner_address;
  found.nonce = nonce;
  std::copy(digest, digest + found.digest.size(), found.digest.begin());
  engine.solution_queue.hand_over(found);
}

void MiningEngine::submission_thread() {
  // A signing error ends this run with the reason on show, as an error in a worker does.
  try {
    while (auto next = solution_queue.take(workers_running, timings.request_timeout_seconds))
      submit_solution(*this, next->solution, next->timeout_seconds);
  } catch (const std::exception& e) {
    stop_on_error(e.what());
  } catch (...) {
    stop_on_error("unexpected error in the submission thread");
  }
}
