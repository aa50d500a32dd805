#include "mining/submission.h"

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
