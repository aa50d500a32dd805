// The coordinator against real HTTPS nodes: choosing a node, following the tip, failing over,
// learning peers, refusing pool payees and reacting to rejections.
#include <gtest/gtest.h>

#include <httplib.h>

#include "mining/engine.h"
#include "mining/tests/captured_stdout.h"
#include "mining/tests/engine_testing.h"
#include "mining/tests/fake_node.h"

namespace {

using mining_test::FakeNode;
using mining_test::JobSpec;
using mining_test::json;
using mining_test::wait_until;

const std::string kPool = "KRD" + std::string(40, 'a');
const std::string kOtherPool = "KRD" + std::string(40, 'b');

class Coordinator : public ::testing::Test {
 protected:
  Coordinator() { engine.timings = mining_test::fast_timings(); }

  void start(std::vector<std::string> nodes) {
    engine.start(wallet, wallet.address, wallet.public_key_hex, std::move(nodes), 1);
  }

  // `node` serves `spec` and reports its previous hash as the tip.
  static void serve(FakeNode& node, const JobSpec& spec, json extra = json::object(),
                    json status_extra = json::object()) {
    json answer = mining_test::job_answer(spec);
    answer.update(extra);
    node.set_work(answer);
    json status = {{"tip_hash", spec.previous_hash}};
    status.update(status_extra);
    node.set_status(status);
  }

  bool connected_to(const FakeNode& node) {
    std::string url = node.url();
    return wait_until(engine, [&](const MiningSnapshot& s) {
      return s.node == url && s.status == kStatusConnected;
    });
  }

  mining_test::TrustFakeNodes trust;
  Wallet wallet = mining_test::make_test_wallet();
  MiningEngine engine;
};

TEST_F(Coordinator, HealthyNodeIsAskedForWorkOnceThenPolled) {
  FakeNode node;
  serve(node, JobSpec{});
  start({node.url()});
  ASSERT_TRUE(connected_to(node));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  MiningSnapshot s = engine.snapshot();
  EXPECT_EQ(node.work_requests(), 1);
  EXPECT_GE(node.status_requests(), 3);
  EXPECT_LE(node.status_requests(), 7);  // one per 150 ms at most
  EXPECT_EQ(s.status, kStatusConnected);
  EXPECT_EQ(engine.work_generation.load(), 1u);
  EXPECT_EQ(s.hit_serial, 1u);
}

TEST_F(Coordinator, NewTipRefetchesAndOnlyANewHitCountsAsOne) {
  FakeNode node;
  JobSpec first;
  first.index = 7;
  first.previous_hash = "p1";
  first.top_hit_id = "H";
  first.difficulty = 8000;
  serve(node, first);
  start({node.url()});
  ASSERT_TRUE(connected_to(node));
  ASSERT_EQ(engine.work_generation.load(), 1u);

  JobSpec same_hit = first;  // the chain moved on, the hit did not
  same_hit.index = 8;
  same_hit.previous_hash = "p2";
  same_hit.difficulty = 16000;
  serve(node, same_hit);
  ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return s.block_index == 8; }));
  EXPECT_EQ(engine.work_generation.load(), 2u);
  EXPECT_EQ(engine.snapshot().hit_serial, 1u);
  EXPECT_EQ(engine.snapshot().difficulty, 16000);
  EXPECT_EQ(engine.hit_difficulty.load(), 8000.0);  // effort keeps measuring the hit's first job

  JobSpec new_hit = same_hit;
  new_hit.index = 9;
  new_hit.previous_hash = "p3";
  new_hit.top_hit_id = "H2";
  serve(node, new_hit);
  ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return s.block_index == 9; }));
  EXPECT_EQ(engine.work_generation.load(), 3u);
  EXPECT_EQ(engine.snapshot().hit_serial, 2u);
  EXPECT_EQ(engine.hit_difficulty.load(), 16000.0);
  EXPECT_EQ(engine.snapshot().hit.top_hit_id, "H2");
}

TEST_F(Coordinator, ThirdFailedPollMovesToAnotherNode) {
  FakeNode first;
  FakeNode second;
  JobSpec one;
  one.index = 11;
  serve(first, one);
  JobSpec two;
  two.index = 22;
  serve(second, two);
  engine.timings.status_poll_interval = std::chrono::milliseconds(250);
  start({first.url(), second.url()});
  ASSERT_TRUE(connected_to(first));

  // The node's text may hold anything; the status line gets it printable.
  first.fail_status(503, "maint\x1b[2Jenance");
  first.set_work({{"available", false}});
  ASSERT_TRUE(
      wait_until(engine, [](const MiningSnapshot& s) { return s.status == kStatusReconnecting; }));
  EXPECT_EQ(engine.snapshot().node, first.url());
  EXPECT_EQ(engine.snapshot().status_reason, first.url() + ": HTTP status 503: maint?[2Jenance");
  ASSERT_TRUE(connected_to(second));
  EXPECT_EQ(engine.snapshot().status_reason, "");
  EXPECT_EQ(first.failed_status_requests(), 3);
  EXPECT_EQ(engine.snapshot().block_index, 22);
  EXPECT_EQ(second.work_requests(), 1);
}

TEST_F(Coordinator, RunWithoutWorkFindsItAfterThreeFailedPolls) {
  FakeNode node;
  start({node.url()});
  ASSERT_TRUE(
      wait_until(engine, [](const MiningSnapshot& s) { return s.status == kStatusNoWork; }));
  EXPECT_EQ(engine.snapshot().node, "");
  EXPECT_EQ(engine.snapshot().status_reason, node.url() + ": no job available");
  serve(node, JobSpec{});
  // With no current node every poll fails at once; the third one refetches.
  ASSERT_TRUE(connected_to(node));
  EXPECT_EQ(node.work_requests(), 2);
  EXPECT_EQ(node.status_requests(), 0);
  EXPECT_TRUE(engine.snapshot().has_work);
}

TEST_F(Coordinator, HttpsPeersOfASoloNodeAreTriedAfterTheGivenNodes) {
  FakeNode node;
  FakeNode peer;  // no work at first
  // A plain-HTTP node that counts requests: it must never be asked.
  httplib::Server plain;
  int plain_requests = 0;
  plain.Get("/work", [&](const httplib::Request&, httplib::Response& res) {
    ++plain_requests;
    res.set_content(mining_test::job_answer(JobSpec{}).dump(), "application/json");
  });
  int plain_port = plain.bind_to_any_port("127.0.0.1");
  std::thread plain_thread([&] { plain.listen_after_bind(); });
  std::string plain_url = "http://127.0.0.1:" + std::to_string(plain_port);

  JobSpec job;
  job.previous_hash = "tip-1";
  json peers = json::array({peer.url(), 7, plain_url, peer.url(), node.url(), nullptr});
  serve(node, job, json::object(), {{"peers", peers}});
  start({node.url()});
  ASSERT_TRUE(connected_to(node));
  ASSERT_TRUE(
      wait_until(engine, [&](const MiningSnapshot&) { return node.status_requests() >= 1; }));

  // The tip moves and the node has nothing new: every poll now refetches over the whole list.
  node.set_work({{"available", false}});
  node.set_status({{"tip_hash", "tip-2"}, {"peers", peers}});
  ASSERT_TRUE(wait_until(engine, [&](const MiningSnapshot&) { return peer.work_requests() >= 2; }));
  EXPECT_EQ(engine.snapshot().node, node.url());  // nothing found: the stale job stays

  JobSpec peer_job;
  peer_job.index = 99;
  peer_job.previous_hash = "tip-2";
  serve(peer, peer_job);
  ASSERT_TRUE(connected_to(peer));
  engine.stop();
  // Asked once per refetch, as the node itself: listed once, after the given node.
  EXPECT_EQ(peer.work_requests(), node.work_requests() - 1);
  EXPECT_EQ(engine.snapshot().block_index, 99);
  EXPECT_EQ(plain_requests, 0);
  plain.stop();
  plain_thread.join();
}

TEST_F(Coordinator, PeersOfAPoolAreIgnored) {
  FakeNode pool;
  FakeNode peer;
  serve(peer, JobSpec{});
  JobSpec job;
  job.previous_hash = "tip-1";
  json peers = json::array({peer.url()});
  serve(pool, job, {{"pool_miner_address", kPool}}, {{"peers", peers}});
  CapturedStdout captured;
  start({pool.url()});
  ASSERT_TRUE(connected_to(pool));

  pool.set_work({{"available", false}});
  pool.set_status({{"tip_hash", "tip-2"}, {"peers", peers}});
  ASSERT_TRUE(wait_until(engine, [&](const MiningSnapshot&) { return pool.work_requests() >= 4; }));
  engine.stop();
  captured.take();
  EXPECT_EQ(peer.work_requests(), 0);
  EXPECT_EQ(engine.snapshot().node, pool.url());
  EXPECT_TRUE(engine.snapshot().pool_mode);
}

TEST_F(Coordinator, MalformedPoolAddressMeansNoWork) {
  FakeNode pool;
  serve(pool, JobSpec{}, {{"pool_miner_address", "KRD-not-an-address"}});
  CapturedStdout captured;
  start({pool.url()});
  ASSERT_TRUE(
      wait_until(engine, [](const MiningSnapshot& s) { return s.status == kStatusNoWork; }));
  engine.stop();
  std::string out = captured.take();
  EXPECT_NE(out.find("[" + pool.url() +
                     "] REFUSING work: pool_miner_address is not a well-formed address "
                     "(KRD-not-an-address)"),
            std::string::npos)
      << out;
  EXPECT_FALSE(engine.snapshot().has_work);
  EXPECT_EQ(engine.snapshot().attempts, 0u);
}

TEST_F(Coordinator, ChangedPoolAddressIsRefusedUntilTheNextRun) {
  FakeNode pool;
  FakeNode other;  // also serves the new address: refused there too
  JobSpec first;
  first.index = 5;
  first.previous_hash = "tip-1";
  serve(pool, first, {{"pool_miner_address", kPool}});
  CapturedStdout captured;
  start({pool.url(), other.url()});
  ASSERT_TRUE(connected_to(pool));

  JobSpec rotated;
  rotated.index = 6;
  rotated.previous_hash = "tip-2";
  serve(pool, rotated, {{"pool_miner_address", kOtherPool}});
  ASSERT_TRUE(wait_until(engine, [&](const MiningSnapshot&) { return pool.work_requests() >= 3; }));
  EXPECT_EQ(engine.snapshot().block_index, 5);  // still the last accepted job
  EXPECT_EQ(engine.snapshot().status, kStatusConnected);
  engine.stop();
  std::string out = captured.take();
  EXPECT_NE(out.find("  mining is crediting pool address: " + kPool), std::string::npos) << out;
  EXPECT_NE(out.find("REFUSING work: pool_miner_address changed mid-session (" + kPool + " -> " +
                     kOtherPool + ")"),
            std::string::npos)
      << out;
  EXPECT_EQ(other.work_requests(), 0);  // a refusal is not retried elsewhere

  // A new run accepts the new address deliberately.
  CapturedStdout captured_again;
  start({pool.url()});
  ASSERT_TRUE(wait_until(engine, [](const MiningSnapshot& s) { return s.block_index == 6; }));
  engine.stop();
  out = captured_again.take();
  EXPECT_NE(out.find("  mining is crediting pool address: " + kOtherPool), std::string::npos)
      << out;
}

TEST_F(Coordinator, BlocksClosingInEveryPassStillLetTheStatusPollBeMade) {
  // Every share closes the block, so a refetch is wanted in nearly every pass: the poll that
  // would notice a failing node must still come when it is due, each time refetching too.
  FakeNode node;
  JobSpec job;
  job.target = mining_test::easiest_target();
  serve(node, job);
  node.set_submit({{"accepted", true}, {"block_found", true}});
  // Passes far enough apart that a block closes before nearly each of them.
  engine.timings.pass_pause = std::chrono::milliseconds(100);
  start({node.url()});
  ASSERT_TRUE(wait_until(engine, [&](const MiningSnapshot&) { return node.work_requests() >= 5; }));
  const int polls_before = node.status_requests();
  const int fetches_before = node.work_requests();
  // Polls are due every 150 ms; ten intervals leave room for a slow machine.
  ASSERT_TRUE(wait_until(
      engine,
      [&](const MiningSnapshot&) {
        return node.work_requests() >= fetches_before + 10 &&
               node.status_requests() >= polls_before + 3;
      },
      std::chrono::seconds(15)))
      << node.status_requests() - polls_before << " polls in "
      << node.work_requests() - fetches_before << " fetches";
  engine.stop();
}

TEST_F(Coordinator, FiveRejectionsRefetchWithoutWaitingForAPoll) {
  FakeNode node;
  JobSpec job;
  job.target = mining_test::easiest_target();
  serve(node, job);
  node.set_submit({{"accepted", false}, {"reason", "low difficulty share"}});
  engine.timings.status_poll_interval = std::chrono::seconds(60);
  start({node.url()});
  ASSERT_TRUE(wait_until(engine, [&](const MiningSnapshot&) { return node.work_requests() >= 3; }));
  engine.stop();
  EXPECT_EQ(node.status_requests(), 0);
  EXPECT_GE(node.submissions().size(), 10u);
  EXPECT_GE(engine.work_generation.load(), 3u);
  EXPECT_EQ(engine.snapshot().hit_serial, 1u);  // the same hit each time
  EXPECT_EQ(engine.snapshot().last_event, "rejected: low difficulty share");
}

}  // namespace
