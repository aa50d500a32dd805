// The real mining engine against a real kordan-devnet process on 127.0.0.1: what the end-to-end
// fault tests share. The devnet judges every share, so its ledger is the truth the engine's
// counters are held against.
#pragma once
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "devnet/testing/devnet_process.h"
#include "mining/engine.h"
#include "mining/tests/engine_testing.h"
#include "net/transport.h"
#include "wallet/wallet.h"

namespace end_to_end {

// One worker at this difficulty finds a few solutions a second on a loaded two-core machine.
inline const std::vector<std::string> kEasySoloChain = {"--difficulty", "300", "--block-interval",
                                                        "0"};

// Waits shortened where only the test's patience is at stake; every request keeps the
// production limit, since how the miner lives with that limit is what these tests check.
inline MiningTimings end_to_end_timings() {
  MiningTimings t;
  t.pass_pause = std::chrono::milliseconds(50);
  t.status_poll_interval = std::chrono::milliseconds(1000);
  t.hashrate_sample_interval = std::chrono::milliseconds(500);
  t.empty_job_retry = std::chrono::milliseconds(10);
  t.request_timeout_seconds = kRequestTimeoutSeconds;
  return t;
}

// stop() may wait for one request in flight: a generous bound on that, not a speed figure.
inline constexpr double kStopBoundSeconds = static_cast<double>(kRequestTimeoutSeconds) + 2.0;

// Takes snapshots until a condition holds, or gives up after a limit (false).
using mining_test::wait_until;

// Runs engine.stop() and returns how long it took, in seconds.
inline double timed_stop(MiningEngine& engine) {
  auto begun = std::chrono::steady_clock::now();
  engine.stop();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
}

inline nlohmann::json balance_of(const devnet_testing::DevnetProcess& devnet,
                                 const std::string& address) {
  return http_get_json(devnet.url + "/balance/" + address);
}

// Solo shares the devnet credited to `address`: each one closed a block.
inline std::uint64_t solo_shares_credited(const devnet_testing::DevnetProcess& devnet,
                                          const std::string& address) {
  return balance_of(devnet, address).at("blocks_mined").get<std::uint64_t>();
}

// Pool shares the devnet credited to `address`: each one paid the reward / shares_per_block.
inline std::uint64_t pool_shares_credited(const devnet_testing::DevnetProcess& devnet,
                                          const std::string& address, int shares_per_block) {
  double balance = balance_of(devnet, address).at("balance").get<double>();
  return static_cast<std::uint64_t>(std::llround(balance * shares_per_block / 10.0));
}

// From now on the devnet comes back on the port it serves on now when it is restarted, so a
// miner's node list stays valid across the restart.
inline void keep_port_across_restarts(devnet_testing::DevnetProcess& devnet) {
  std::string port = devnet.url.substr(devnet.url.rfind(':') + 1);
  devnet.args.insert(devnet.args.end(), {"--listen", "127.0.0.1:" + port});
}

}  // namespace end_to_end
