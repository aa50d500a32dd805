// The answers to a share (/submit_work) and to a transfer (/submit_transfer).
#include "fuzz/fuzz_support.h"
#include "net/account_api.h"
#include "net/mining_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto answer = fuzz::parse_answer(data, size);
  if (!answer) return 0;

  // Each reader has its own try, so an answer that makes the share reader throw is still given to
  // the transfer reader.
  try {
    const node_api::SubmitWorkAnswer share = node_api::read_submit_work_answer(*answer);
    // An empty reason passes with each outcome; a text in it passes only together with rejected.
    fuzz::check(share.outcome == node_api::ShareOutcome::rejected || share.reason.empty(),
                "only a rejection has a reason");
  } catch (const nlohmann::json::exception&) {
  }
  try {
    const node_api::SubmitTransferAnswer transfer = node_api::read_submit_transfer_answer(*answer);
    fuzz::check(!transfer.accepted || transfer.reason.empty(), "only a refusal has a reason");
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
