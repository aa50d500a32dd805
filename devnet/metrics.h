// What the devnet counts for GET /metrics: shares and transfers judged, and requests answered by
// route and status. The chain's own figures (height, mempool) are read from the node when asked.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "devnet/node.h"

struct DevnetCounters {
  std::atomic<std::uint64_t> shares_accepted{0};  // found blocks included
  std::atomic<std::uint64_t> shares_stale{0};     // refused as "stale job"
  std::atomic<std::uint64_t> shares_rejected{0};  // other refusals, malformed submissions included
  std::atomic<std::uint64_t> transfers_accepted{0};
  std::atomic<std::uint64_t> transfers_rejected{0};

  std::mutex mutex;                                               // guards requests
  std::map<std::pair<std::string, int>, std::uint64_t> requests;  // (route, status) -> answered

  // Counts one answered request under its route (route_of) and status.
  void count_request(const std::string& path, int status);
  // Counts one judged share under its outcome.
  void count_share(const ShareVerdict& verdict);
};

// The route a request path belongs to: one of the node's and the devnet's own paths
// ("/balance/KRD..." is "/balance"), anything else "other", so that no client can make up new
// label values.
std::string route_of(const std::string& path);

// The Prometheus text of GET /metrics.
std::string devnet_metrics_text(Node& node, DevnetCounters& counters);
