#include "mining/submission.h"

#include <algorithm>
#include <exception>

#include "net/mining_api.h"
#include "net/transport.h"
#include "wallet/keys.h"

void submit_solution(MiningEngine& engine, std::int64_t job_index, std::uint64_t nonce,
                     const std::uint8_t* digest) {
  std::string signature = sign_message_b64(engine.wallet.key.get(), to_hex(digest, 32));
  nlohmann::json body =
      node_api::submit_work_body(engine.miner_address, engine.miner_pubkey, nonce, signature);
  std::string node;
  {
    // The coordinator's node now, which may have changed since this job was handed out.
    std::lock_guard<std::mutex> lock(engine.nodes_mutex);
    node = engine.current_node;
  }
  std::string event;
  try {
    nlohmann::json answer =
        http_post_json(node + "/submit_work", body, engine.timings.request_timeout_seconds);
    std::lock_guard<std::mutex> lock(engine.event_mutex);
    node_api::SubmitWorkAnswer outcome = node_api::read_submit_work_answer(answer);
    switch (outcome.outcome) {
      case node_api::ShareOutcome::block_found:
        engine.blocks_found += 1;
        engine.accepted_shares += 1;
        engine.consecutive_rejects = 0;
        engine.job_closed = true;
        event = "BLOCK CLOSED! #" + std::to_string(job_index);
        break;
      case node_api::ShareOutcome::accepted:
        engine.accepted_shares += 1;
        engine.consecutive_rejects = 0;
        event = "share accepted";
        break;
      case node_api::ShareOutcome::rejected:
        engine.consecutive_rejects += 1;
        engine.rejected_shares += 1;
        event = "rejected: " + outcome.reason;
        break;
    }
    if (!engine.stopped_by_error.load()) engine.last_event = event;
    return;
  } catch (const std::exception& e) {
    event = std::string("submit failed: ") + e.what();
  }
  engine.set_last_event(event);
}

void hand_over_solution(MiningEngine& engine, std::int64_t job_index, std::uint64_t nonce,
                        const std::uint8_t* digest) {
  FoundSolution found;
  found.job_index = job_index;
  found.nonce = nonce;
  std::copy(digest, digest + found.digest.size(), found.digest.begin());
  std::unique_lock<std::mutex> lock(engine.solutions_mutex);
  engine.solutions_changed.wait(lock, [&] {
    return engine.solutions.size() < MiningEngine::kMaxQueuedSolutions ||
           engine.stop_requested.load();
  });
  if (engine.stop_requested.load()) return;
  engine.solutions.push_back(found);
  engine.solutions_changed.notify_all();
}

namespace {

void submit_queued(MiningEngine& engine) {
  for (;;) {
    FoundSolution next;
    {
      std::unique_lock<std::mutex> lock(engine.solutions_mutex);
      engine.solutions_changed.wait(
          lock, [&] { return !engine.solutions.empty() || engine.stop_requested.load(); });
      if (engine.stop_requested.load()) return;
      next = engine.solutions.front();
      engine.solutions.pop_front();
      engine.solutions_changed.notify_all();  // room for a waiting worker
    }
    submit_solution(engine, next.job_index, next.nonce, next.digest.data());
  }
}

}  // namespace

void MiningEngine::submission_thread() {
  // A signing error ends this run with the reason on show, as an error in a worker does.
  try {
    submit_queued(*this);
  } catch (const std::exception& e) {
    stop_on_error(e.what());
  } catch (...) {
    stop_on_error("unexpected error in the submission thread");
  }
}
