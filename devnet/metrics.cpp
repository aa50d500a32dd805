/*
 * Tallies the requests answered and shares judged, and turns the tallies into the text of GET
 * /metrics. Requests are counted in a map under the counters' own mutex, after route_of has folded
 * the path into a fixed set of labels; share outcomes go to atomics that need no lock.
 * devnet_metrics_text copies the chain's figures and the request map under two locks, one after
 * the other, then writes the text with neither held.
 */
#include "devnet/metrics.h"

#include "net/metrics_text.h"

void DevnetCounters::count_request(const std::string& path, int status) {
  // Statuses come from this server's handlers and the HTTP library: a short, fixed set.
  std::lock_guard lock(mutex);
  requests[{route_of(path), status}] += 1;
}

// Acceptance is tested first, so each verdict raises exactly one counter; the stale flag matters
// only for a refusal.
void DevnetCounters::count_share(const ShareVerdict& verdict) {
  (verdict.accepted ? shares_accepted : verdict.stale ? shares_stale : shares_rejected) += 1;
}

std::string route_of(const std::string& path) {
  static const char* const kRoutes[] = {"/work",          "/status",          "/submit_work",
                                        "/transactions",  "/submit_transfer", "/metrics",
                                        "/devnet/faults", "/devnet/block"};
  for (const char* route : kRoutes) {
    if (path == route) return route;
  }
  // With position 0, rfind tests the prefix alone. "/balance/" with anything after it counts as
  // "/balance", while a bare "/balance" falls through to "other".
  if (path.rfind("/balance/", 0) == 0) return "/balance";
  return "other";
}

std::string devnet_metrics_text(Node& node, DevnetCounters& counters) {
  using Count = unsigned long long;
  Count height = 0, mempool = 0, blocks_mined = 0;
  {
    // One lock covers all three figures, so they describe the same moment of the chain. The loop
    // visits every block, so the lock is held longer as the chain grows.
    std::lock_guard lock(node.mutex);
    height = static_cast<Count>(tip(node.ledger).index);
    mempool = node.ledger.mempool.size();
    for (const Block& block : node.ledger.blocks)
      blocks_mined += block.miner_address.empty() ? 0 : 1;
  }
  std::map<std::pair<std::string, int>, std::uint64_t> requests;
  {
    std::lock_guard lock(counters.mutex);
    requests = counters.requests;
  }

  MetricsText m;
  m.family("kordan_devnet_height", "gauge", "Index of the chain's tip.");
  m.sample("kordan_devnet_height", {}, height);
  m.family("kordan_devnet_mined_blocks", "gauge", "Blocks on the chain that a miner closed.");
  m.sample("kordan_devnet_mined_blocks", {}, blocks_mined);
  m.family("kordan_devnet_mempool_transfers", "gauge", "Accepted transfers waiting for a block.");
  m.sample("kordan_devnet_mempool_transfers", {}, mempool);
  m.family("kordan_devnet_shares_total", "counter",
           "Shares judged since the devnet started, by outcome (stale: refused because their job "
           "was no longer on the tip; rejected: every other refusal).");
  m.sample("kordan_devnet_shares_total", {{"outcome", "accepted"}},
           Count(counters.shares_accepted.load()));
  m.sample("kordan_devnet_shares_total", {{"outcome", "stale"}},
           Count(counters.shares_stale.load()));
  m.sample("kordan_devnet_shares_total", {{"outcome", "rejected"}},
           Count(counters.shares_rejected.load()));
  m.family("kordan_devnet_transfers_total", "counter",
           "Transfers judged since the devnet started, by outcome.");
  m.sample("kordan_devnet_transfers_total", {{"outcome", "accepted"}},
           Count(counters.transfers_accepted.load()));
  m.sample("kordan_devnet_transfers_total", {{"outcome", "rejected"}},
           Count(counters.transfers_rejected.load()));
  m.family("kordan_devnet_requests_total", "counter",
           "Requests answered since the devnet started, by route and status.");
  // The map is ordered by route, then status, so the samples keep a stable order between scrapes.
  for (const auto& [key, count] : requests)
    m.sample("kordan_devnet_requests_total",
             {{"route", key.first}, {"status", std::to_string(key.second)}}, Count(count));
  return m.text;
}
