// The /status answer: the chain tip and the peers the coordinator adopts.
#include <algorithm>
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "net/mining_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto answer = fuzz::parse_answer(data, size);
  if (!answer) return 0;

  // The tip hash has its own try, so an answer without a usable one still goes on to the peer
  // checks below.
  try {
    (void)node_api::read_tip_hash(*answer);
  } catch (const nlohmann::json::exception&) {
  }

  // Two distinct nodes to start from: the size check counts up from 2, and a repeat found later
  // can only come from adoption.
  node_api::NodeList list({"https://node.example", "https://peer.example:8443"});
  constexpr std::size_t kMaxAdopted = 3;
  std::size_t added = 0;
  try {
    for (const std::string& peer : node_api::https_peers(*answer))
      fuzz::check(peer.starts_with("https://"), "only https peers", peer);
    added = node_api::add_new_peers(list, *answer, kMaxAdopted);
  } catch (const nlohmann::json::exception&) {  // an answer that is not an object
    return 0;
  }
  fuzz::check(list.nodes.size() == 2 + added, "added count matches");
  fuzz::check(added <= kMaxAdopted, "adoption is capped");
  // Sorting a copy puts equal addresses side by side, the only place adjacent_find sees them, and
  // leaves the list's own order alone.
  std::vector<std::string> sorted = list.nodes;
  std::sort(sorted.begin(), sorted.end());
  fuzz::check(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(),
              "no node is listed twice");
  return 0;
}
