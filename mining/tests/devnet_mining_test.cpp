// The engine mining against a real kordan-devnet, which checks every share it is sent: the
// hashed text, the KordanX digest against the target and the signature.
#include <gtest/gtest.h>

#include "devnet/testing/devnet_process.h"
#include "devnet/testing/share_solver.h"
#include "hash/kordanx.h"
#include "mining/engine.h"
#include "mining/tests/captured_stdout.h"
#include "mining/tests/engine_testing.h"
#include "net/tests/test_environment.h"
#include "net/transport.h"

namespace {

using mining_test::wait_until;
using nlohmann::json;

// About four solutions a second on two threads of a small machine.
const std::vector<std::string> kEasyChain = {"--difficulty", "2000", "--block-interval", "0"};

struct DevnetRun {
  explicit DevnetRun(std::vector<std::string> args)
      : devnet(devnet_testing::start_devnet(std::move(args))),
        trust(devnet_testing::read_text_file(devnet.ca_path)) {}

  json balance(const std::string& address) const {
    return http_get_json(devnet.url + "/balance/" + address);
  }

  devnet_testing::DevnetProcess devnet;
  test_tls::ScopedTestRoots trust;
  Wallet miner = devnet_testing::new_test_wallet();
  MiningEngine engine;  // production timings: this is the miner as users run it
};

TEST(DevnetMining, SoloRunFindsBlocksThatPayTheMiner) {
  // The workers hash on the multi-lane path where the CPU has one; the devnet checks every
  // solution with the one-at-a-time code, so accepted blocks show both agree.
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_STRNE(kordanx_hash_path_name(), "generic");
  }
  DevnetRun run(kEasyChain);
  run.engine.start(run.miner, run.miner.address, run.miner.public_key_hex, {run.devnet.url}, 2);
  ASSERT_TRUE(wait_until(
      run.engine, [](const MiningSnapshot& s) { return s.blocks_found >= 3; },
      std::chrono::seconds(90)))
      << run.engine.snapshot().last_event;
  run.engine.stop();

  MiningSnapshot s = run.engine.snapshot();
  EXPECT_EQ(s.accepted_shares, s.blocks_found);  // a solo solution closes its block
  EXPECT_GE(s.hit_serial, 1u);
  json balance = run.balance(run.miner.address);
  EXPECT_EQ(balance.at("blocks_mined").get<std::uint64_t>(), s.blocks_found);
  EXPECT_DOUBLE_EQ(balance.at("balance").get<double>(), 10.0 * static_cast<double>(s.blocks_found));
}

TEST(DevnetMining, PoolRunCreditsSharesToTheMinerAndBlocksToThePool) {
  Wallet pool = devnet_testing::new_test_wallet();
  std::vector<std::string> args = kEasyChain;
  args.insert(args.end(), {"--pool", pool.address, "--shares-per-block", "3"});
  DevnetRun run(args);
  CapturedStdout captured;
  run.engine.start(run.miner, run.miner.address, run.miner.public_key_hex, {run.devnet.url}, 2);
  ASSERT_TRUE(wait_until(
      run.engine, [](const MiningSnapshot& s) { return s.blocks_found >= 2; },
      std::chrono::seconds(90)))
      << run.engine.snapshot().last_event;
  run.engine.stop();
  std::string out = captured.take();
  EXPECT_NE(out.find("mining is crediting pool address: " + pool.address), std::string::npos)
      << out;

  MiningSnapshot s = run.engine.snapshot();
  EXPECT_TRUE(s.pool_mode);
  EXPECT_GT(s.accepted_shares, s.blocks_found);
  EXPECT_NEAR(run.balance(run.miner.address).at("balance").get<double>(),
              10.0 / 3.0 * static_cast<double>(s.accepted_shares), 1e-6);
  json pool_balance = run.balance(pool.address);
  EXPECT_EQ(pool_balance.at("blocks_mined").get<std::uint64_t>(), s.blocks_found);
}

TEST(DevnetMining, NodeFaultsOnTheWayAreSurvived) {
  // The first node answers every request with HTTP 500, the second has no work, the third serves.
  // On the easy chain a block of ours closes in nearly every coordinator pass: the status poll
  // that finds the first node failing must still be made.
  DevnetRun run(kEasyChain);
  devnet_testing::DevnetProcess broken = devnet_testing::start_devnet({"--fault", "http_500"});
  devnet_testing::DevnetProcess idle = devnet_testing::start_devnet({"--fault", "no_work"});
  // All three devnets made their own CA: trust them all.
  test_tls::ScopedTestRoots trust(devnet_testing::read_text_file(broken.ca_path) +
                                  devnet_testing::read_text_file(idle.ca_path) +
                                  devnet_testing::read_text_file(run.devnet.ca_path));
  run.engine.start(run.miner, run.miner.address, run.miner.public_key_hex,
                   {broken.url, idle.url, run.devnet.url}, 2);
  std::string url = run.devnet.url;
  ASSERT_TRUE(wait_until(
      run.engine, [&](const MiningSnapshot& s) { return s.node == url && s.accepted_shares >= 1; },
      std::chrono::seconds(60)))
      << run.engine.snapshot().status;
  EXPECT_EQ(run.engine.snapshot().status, kStatusConnected);

  // The node starts failing its status polls: the third failure sends the miner down the list
  // again, where only this node serves, so it comes back to it.
  devnet_testing::set_fault(run.devnet, "http_500", true, "/status");
  ASSERT_TRUE(wait_until(
      run.engine, [](const MiningSnapshot& s) { return s.status == kStatusReconnecting; },
      std::chrono::seconds(10)));
  devnet_testing::set_fault(run.devnet, "http_500", false, "/status");
  EXPECT_TRUE(wait_until(
      run.engine, [](const MiningSnapshot& s) { return s.status == kStatusConnected; },
      std::chrono::seconds(15)));
  run.engine.stop();
}

}  // namespace
