// A miner against real kordan-devnet processes that go away and come back, that the miner must not
// trust, or that change the pool's payout address under it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "devnet/testing/devnet_process.h"
#include "devnet/testing/share_solver.h"
#include "mining/engine.h"
#include "mining/tests/captured_stdout.h"
#include "net/tests/test_environment.h"
#include "tests/end_to_end/miner_against_devnet.h"

namespace {

using namespace end_to_end;
using std::chrono::seconds;

struct Miner {
  Miner() { engine.timings = end_to_end_timings(); }
  void start(std::vector<std::string> nodes) {
    engine.start(wallet, wallet.address, wallet.public_key_hex, std::move(nodes), 1);
  }
  bool shares_reach(std::uint64_t count, seconds limit = seconds(60)) {
    return wait_until(
        engine, [&](const MiningSnapshot& s) { return s.accepted_shares >= count; }, limit);
  }
  std::string texts() const {
    MiningSnapshot s = engine.snapshot();
    return "status: " + s.status + " | event: " + s.last_event;
  }

  Wallet wallet = devnet_testing::new_test_wallet();
  MiningEngine engine;
};

struct KillWay {
  const char* name;
  int signal_number;  // SIGTERM lets the devnet save and stop; SIGKILL gives it no chance
};

class NodeRestart : public testing::TestWithParam<KillWay> {};

TEST_P(NodeRestart, MinerRidesOutTheNodeGoingAwayAndComingBackOnItsPort) {
  const KillWay& way = GetParam();
  devnet_testing::DevnetProcess devnet = devnet_testing::start_devnet(kEasySoloChain);
  keep_port_across_restarts(devnet);
  test_tls::ScopedTestRoots trust(devnet_testing::read_text_file(devnet.ca_path));
  const std::string url = devnet.url;

  Miner miner;
  miner.start({url});
  ASSERT_TRUE(miner.shares_reach(3)) << miner.texts();

  // Gone in the middle of the run: the miner says so and keeps its run.
  ::kill(devnet.pid, way.signal_number);
  devnet_testing::stop_devnet(devnet);  // reaps it
  std::uint64_t counted_when_gone = miner.engine.snapshot().accepted_shares;
  ASSERT_TRUE(wait_until(
      miner.engine, [](const MiningSnapshot& s) { return s.status == kStatusReconnecting; },
      seconds(20)))
      << miner.texts();
  std::this_thread::sleep_for(seconds(2));
  MiningSnapshot while_gone = miner.engine.snapshot();
  EXPECT_TRUE(while_gone.running);
  EXPECT_EQ(while_gone.accepted_shares, counted_when_gone);

  // Back on the same port from the same state folder: the miner finds it and mines on.
  devnet_testing::restart_devnet(devnet);
  ASSERT_EQ(devnet.url, url);
  ASSERT_TRUE(miner.shares_reach(counted_when_gone + 3)) << miner.texts();
  EXPECT_EQ(miner.engine.snapshot().status, kStatusConnected);
  double stop_seconds = timed_stop(miner.engine);
  EXPECT_LT(stop_seconds, kStopBoundSeconds);

  MiningSnapshot last = miner.engine.snapshot();
  std::uint64_t credited = solo_shares_credited(devnet, miner.wallet.address);
  // The node saved each share before acknowledging it, so even a killed node holds them all.
  EXPECT_EQ(last.accepted_shares, credited);
  std::printf(
      "[restart] %s: status while gone \"%s\", running %d, shares %llu, credited after restart "
      "%llu, "
      "stop %.2f s\n",
      way.name, while_gone.status.c_str(), while_gone.running ? 1 : 0,
      static_cast<unsigned long long>(last.accepted_shares),
      static_cast<unsigned long long>(credited), stop_seconds);
}

INSTANTIATE_TEST_SUITE_P(Ways, NodeRestart,
                         testing::Values(KillWay{"SIGTERM", SIGTERM}, KillWay{"SIGKILL", SIGKILL}),
                         [](const testing::TestParamInfo<KillWay>& info) {
                           return std::string(info.param.name);
                         });

TEST(UnknownCertificateAuthority, NodeIsRefusedAndTheMinerMovesOnOrSaysThereIsNoWork) {
  devnet_testing::DevnetProcess trusted = devnet_testing::start_devnet(kEasySoloChain);
  // Its own state folder, so its own CA: one the miner was never told about.
  devnet_testing::DevnetProcess stranger = devnet_testing::start_devnet(kEasySoloChain);
  test_tls::ScopedTestRoots trust(devnet_testing::read_text_file(trusted.ca_path));

  try {
    http_get_json(stranger.url + "/status");
    ADD_FAILURE() << "a node with an unknown CA was trusted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "HTTP request failed: certificate not issued by a trusted root");
  }

  // Only the stranger: nothing to mine, the run goes on, nothing is submitted anywhere.
  Miner alone;
  alone.start({stranger.url});
  ASSERT_TRUE(wait_until(
      alone.engine, [](const MiningSnapshot& s) { return s.status == kStatusNoWork; }, seconds(20)))
      << alone.texts();
  EXPECT_TRUE(alone.engine.snapshot().running);
  EXPECT_FALSE(alone.engine.snapshot().has_work);
  EXPECT_TRUE(wait_until(
      alone.engine, [](const MiningSnapshot& s) { return s.status == kStatusReconnecting; },
      seconds(10)));
  MiningSnapshot refused = alone.engine.snapshot();
  double alone_stop = timed_stop(alone.engine);
  EXPECT_LT(alone_stop, kStopBoundSeconds);
  EXPECT_EQ(alone.engine.snapshot().attempts, 0u);

  // The stranger first in the list: passed over for the trusted node, where the shares count.
  Miner listed;
  listed.start({stranger.url, trusted.url});
  ASSERT_TRUE(listed.shares_reach(2)) << listed.texts();
  EXPECT_EQ(listed.engine.snapshot().node, trusted.url);
  EXPECT_LT(timed_stop(listed.engine), kStopBoundSeconds);
  EXPECT_EQ(listed.engine.snapshot().accepted_shares,
            solo_shares_credited(trusted, listed.wallet.address));
  test_tls::ScopedTestRoots trust_stranger(devnet_testing::read_text_file(stranger.ca_path));
  EXPECT_EQ(solo_shares_credited(stranger, listed.wallet.address), 0u);
  std::printf(
      "[unknown CA] alone: status \"%s\", running %d, attempts %llu, stop %.2f s; listed first: "
      "mined on the trusted node, shares %llu\n",
      refused.status.c_str(), refused.running ? 1 : 0,
      static_cast<unsigned long long>(refused.attempts), alone_stop,
      static_cast<unsigned long long>(listed.engine.snapshot().accepted_shares));
}

TEST(PoolPayoutSwap, ChangedAddressIsRefusedForTheRunAndTakenOnlyByANewRun) {
  // More shares to a block than the test finds: only make_block below moves the tip. When a share
  // of the miner's own closed a block instead, the miner would know its job dead and send none of
  // its solutions, and the node's "stale job" answer this test waits for would never come.
  constexpr int kSharesPerBlock = 1000;
  Wallet pool = devnet_testing::new_test_wallet();
  std::vector<std::string> args = kEasySoloChain;
  args.insert(args.end(),
              {"--pool", pool.address, "--shares-per-block", std::to_string(kSharesPerBlock)});
  devnet_testing::DevnetProcess devnet = devnet_testing::start_devnet(args);
  test_tls::ScopedTestRoots trust(devnet_testing::read_text_file(devnet.ca_path));

  Miner miner;
  CapturedStdout captured;
  miner.start({devnet.url});
  ASSERT_TRUE(miner.shares_reach(4)) << miner.texts();

  // The pool now names another payout address. The next block moves the tip, the miner asks for
  // a new job and refuses it; its old job goes stale and its shares stop counting. It keeps
  // running and its status stays that of a reachable node.
  devnet_testing::set_fault(devnet, "pool_address_changed", true, "/work");
  devnet_testing::make_block(devnet);
  ASSERT_TRUE(wait_until(
      miner.engine,
      [](const MiningSnapshot& s) { return s.last_event.rfind("rejected: stale job", 0) == 0; },
      seconds(30)))
      << miner.texts();
  std::uint64_t counted = miner.engine.snapshot().accepted_shares;
  std::this_thread::sleep_for(seconds(3));
  MiningSnapshot refusing = miner.engine.snapshot();
  EXPECT_TRUE(refusing.running);
  EXPECT_TRUE(refusing.pool_mode);
  EXPECT_EQ(refusing.status, kStatusConnected);
  EXPECT_EQ(refusing.accepted_shares, counted);
  double stop_seconds = timed_stop(miner.engine);
  EXPECT_LT(stop_seconds, kStopBoundSeconds);
  std::string out = captured.take();
  EXPECT_NE(out.find("  mining is crediting pool address: " + pool.address), std::string::npos)
      << out;
  std::string refusal = "[" + devnet.url +
                        "] REFUSING work: pool_miner_address changed mid-session (" + pool.address +
                        " -> ";
  EXPECT_NE(out.find(refusal), std::string::npos) << out;
  EXPECT_EQ(pool_shares_credited(devnet, miner.wallet.address, kSharesPerBlock),
            refusing.accepted_shares);

  // A new run takes the new address deliberately, says so, and its shares count again.
  CapturedStdout captured_again;
  miner.start({devnet.url});
  ASSERT_TRUE(miner.shares_reach(2)) << miner.texts();
  EXPECT_LT(timed_stop(miner.engine), kStopBoundSeconds);
  std::uint64_t second_run = miner.engine.snapshot().accepted_shares;
  out = captured_again.take();
  EXPECT_NE(out.find("  mining is crediting pool address: KRD"), std::string::npos) << out;
  EXPECT_EQ(out.find("  mining is crediting pool address: " + pool.address), std::string::npos)
      << out;
  EXPECT_EQ(pool_shares_credited(devnet, miner.wallet.address, kSharesPerBlock),
            refusing.accepted_shares + second_run);
  std::printf(
      "[pool swap] refused mid-run: status \"%s\", running %d, shares %llu then %llu in a new run, "
      "stop %.2f s\n",
      refusing.status.c_str(), refusing.running ? 1 : 0,
      static_cast<unsigned long long>(refusing.accepted_shares),
      static_cast<unsigned long long>(second_run), stop_seconds);
}

}  // namespace
