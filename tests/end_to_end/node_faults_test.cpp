// A miner against a real kordan-devnet whose fault switches are flipped under it: for every way a
// node can misbehave the miner keeps running with the status text it owes the user, counts every
// share the node acknowledged and no other, and stops within about one request's time limit.
#include <gtest/gtest.h>

#include <cstdio>

#include "devnet/testing/devnet_process.h"
#include "devnet/testing/share_solver.h"
#include "hash/kordanx.h"
#include "mining/engine.h"
#include "net/tests/test_environment.h"
#include "tests/end_to_end/miner_against_devnet.h"

namespace {

using namespace end_to_end;
using std::chrono::seconds;

enum class When {
  from_the_start,  // the node is broken before the miner first asks it
  mid_run,         // it breaks while the miner is mining on it
};

struct FaultCase {
  const char* fault;
  const char* path;
  When when;
  const char* status_while_on;  // what the miner shows while the fault lasts
  const char* event_while_on;   // start of the last event while it lasts; "" to leave unchecked
  bool shares_while_on;         // acknowledged shares keep coming during the fault
  // The node may credit a share whose answer never reached the miner (a stalled answer
  // past the time limit): then the node counts more than the miner, never fewer.
  bool answers_can_be_lost;
};

std::string case_name(const testing::TestParamInfo<FaultCase>& info) {
  std::string path = info.param.path;
  for (char& c : path) {
    if (c == '/') c = '_';
  }
  return std::string(info.param.fault) + path;
}

const FaultCase kFaults[] = {
    // No job to be had: the miner says so and keeps asking.
    {"http_500", "/work", When::from_the_start, kStatusNoWork, "", false, false},
    {"stall", "/work", When::from_the_start, kStatusNoWork, "", false, false},
    {"malformed_json", "/work", When::from_the_start, kStatusNoWork, "", false, false},
    {"oversize_body", "/work", When::from_the_start, kStatusNoWork, "", false, false},
    {"no_target", "/work", When::from_the_start, kStatusNoWork, "", false, false},
    {"no_work", "/work", When::from_the_start, kStatusNoWork, "", false, false},
    // The node stops answering its status: the miner says it is reconnecting and keeps hashing.
    {"http_500", "/status", When::mid_run, kStatusReconnecting, "", false, false},
    {"stall", "/status", When::mid_run, kStatusReconnecting, "", false, false},
    {"malformed_json", "/status", When::mid_run, kStatusReconnecting, "", false, false},
    {"oversize_body", "/status", When::mid_run, kStatusReconnecting, "", false, false},
    // A tip that moves at every look: the miner refetches each time and its shares still count.
    {"new_tip", "/status", When::mid_run, kStatusConnected, "", true, false},
    // Answers to submissions go wrong: each failure is shown, nothing is counted as accepted, and
    // after three in a row the status says the node's submissions fail.
    {"http_500", "/submit_work", When::mid_run, kStatusSubmissionsFailing,
     "submit failed: HTTP status 500: busy", false, false},
    {"stall", "/submit_work", When::mid_run, kStatusSubmissionsFailing,
     "submit failed: HTTP request failed: Timeout was reached", false, true},
    {"malformed_json", "/submit_work", When::mid_run, kStatusSubmissionsFailing,
     "submit failed: [json.exception.parse_error.101] parse error", false, false},
    {"oversize_body", "/submit_work", When::mid_run, kStatusSubmissionsFailing,
     "submit failed: HTTP request failed: ", false, false},
};

class NodeFault : public testing::TestWithParam<FaultCase> {
 protected:
  NodeFault()
      : devnet(devnet_testing::start_devnet(kEasySoloChain)),
        trust(devnet_testing::read_text_file(devnet.ca_path)) {
    engine.timings = end_to_end_timings();
  }

  void start_mining() { engine.start(miner, miner.address, miner.public_key_hex, {devnet.url}, 1); }

  // Waits for a new acknowledged share on a connected miner.
  bool mining_healthily(seconds limit = seconds(60)) {
    std::uint64_t before = engine.snapshot().accepted_shares;
    return wait_until(
        engine,
        [&](const MiningSnapshot& s) {
          return s.accepted_shares > before && s.status == kStatusConnected;
        },
        limit);
  }

  devnet_testing::DevnetProcess devnet;
  test_tls::ScopedTestRoots trust;
  Wallet miner = devnet_testing::new_test_wallet();
  MiningEngine engine;
};

TEST_P(NodeFault, MinerShowsItKeepsEveryAcknowledgedShareAndStopsInTime) {
  const FaultCase& c = GetParam();
  if (c.when == When::from_the_start) {
    devnet_testing::set_fault(devnet, c.fault, true, c.path);
    start_mining();
  } else {
    start_mining();
    ASSERT_TRUE(mining_healthily())
        << engine.snapshot().status << " | " << engine.snapshot().last_event;
    devnet_testing::set_fault(devnet, c.fault, true, c.path);
  }

  // While the fault lasts: the status text of the case, and the run goes on. A stalled answer
  // shows only after the time limit.
  const std::string status_on = c.status_while_on;
  const std::string event_on = c.event_while_on;
  ASSERT_TRUE(wait_until(
      engine,
      [&](const MiningSnapshot& s) {
        return s.status == status_on && s.last_event.compare(0, event_on.size(), event_on) == 0;
      },
      seconds(30)))
      << "status: " << engine.snapshot().status << " | event: " << engine.snapshot().last_event;
  MiningSnapshot during = engine.snapshot();
  EXPECT_TRUE(during.running);
  if (c.when == When::from_the_start) {
    EXPECT_FALSE(during.has_work);
    EXPECT_EQ(during.accepted_shares, 0u);
  }
  if (c.shares_while_on) {
    EXPECT_TRUE(mining_healthily(seconds(30))) << engine.snapshot().last_event;
  } else if (!event_on.empty()) {
    // Every submission now fails: none of them may be counted.
    std::uint64_t counted = engine.snapshot().accepted_shares;
    std::this_thread::sleep_for(seconds(3));
    EXPECT_EQ(engine.snapshot().accepted_shares, counted);
    EXPECT_TRUE(engine.snapshot().running);
  }

  // The node heals: the miner comes back to it by itself.
  devnet_testing::set_fault(devnet, c.fault, false, c.path);
  EXPECT_TRUE(mining_healthily()) << engine.snapshot().status << " | "
                                  << engine.snapshot().last_event;

  // It breaks again and the user stops mining: stop waits for one request at most.
  devnet_testing::set_fault(devnet, c.fault, true, c.path);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  double stop_seconds = timed_stop(engine);
  EXPECT_LT(stop_seconds, kStopBoundSeconds);
  MiningSnapshot last = engine.snapshot();
  EXPECT_FALSE(last.running);
  EXPECT_EQ(last.status.rfind(kStoppedByErrorPrefix, 0), std::string::npos) << last.status;

  // The node's ledger against the miner's counters: a solo share closes a block.
  devnet_testing::set_fault(devnet, c.fault, false, c.path);
  std::uint64_t credited = solo_shares_credited(devnet, miner.address);
  EXPECT_EQ(last.blocks_found, last.accepted_shares);
  if (c.answers_can_be_lost) {
    EXPECT_LE(last.accepted_shares, credited);
  } else {
    EXPECT_EQ(last.accepted_shares, credited);
  }
  std::printf(
      "[fault] %s on %s: status \"%s\", event \"%s\", running %d, shares %llu, credited %llu, "
      "stop %.2f s\n",
      c.fault, c.path, during.status.c_str(), during.last_event.c_str(), during.running ? 1 : 0,
      static_cast<unsigned long long>(last.accepted_shares),
      static_cast<unsigned long long>(credited), stop_seconds);
}

INSTANTIATE_TEST_SUITE_P(Faults, NodeFault, testing::ValuesIn(kFaults), case_name);

}  // namespace

namespace {

// stop() waits for the request in flight, never for the ones the coordinator would have made after
// it: not for the next nodes of the list, not for the refetch a failed poll would start.
TEST(StopUnderStalls, WaitsForTheRequestInFlightOnly) {
  devnet_testing::DevnetProcess first = devnet_testing::start_devnet({"--fault", "stall"});
  devnet_testing::DevnetProcess second = devnet_testing::start_devnet({"--fault", "stall"});
  devnet_testing::DevnetProcess healthy = devnet_testing::start_devnet(kEasySoloChain);
  test_tls::ScopedTestRoots trust(devnet_testing::read_text_file(first.ca_path) +
                                  devnet_testing::read_text_file(second.ca_path) +
                                  devnet_testing::read_text_file(healthy.ca_path));
  Wallet miner = devnet_testing::new_test_wallet();

  // Stopped one second into the first node's stalled /work: the second node is not asked.
  MiningEngine walking;
  walking.timings = end_to_end_timings();
  walking.start(miner, miner.address, miner.public_key_hex, {first.url, second.url}, 1);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double list_stop = timed_stop(walking);
  EXPECT_LT(list_stop, kStopBoundSeconds);

  // A node that stalls everything mid-run: stopped during its third stalled status poll, which
  // would be followed by a stalled refetch.
  MiningEngine polling;
  polling.timings = end_to_end_timings();
  polling.start(miner, miner.address, miner.public_key_hex, {healthy.url}, 1);
  ASSERT_TRUE(wait_until(
      polling, [](const MiningSnapshot& s) { return s.accepted_shares >= 1; }, seconds(60)));
  devnet_testing::set_fault(healthy, "stall", true);
  ASSERT_TRUE(wait_until(
      polling, [](const MiningSnapshot& s) { return s.status == kStatusReconnecting; },
      seconds(20)));
  // The first failed poll has just ended; the second and third follow back to back, so this
  // lands early in the third.
  std::this_thread::sleep_for(
      std::chrono::milliseconds(static_cast<long>(kRequestTimeoutSeconds) * 1000 + 1500));
  double poll_stop = timed_stop(polling);
  EXPECT_LT(poll_stop, kStopBoundSeconds);
  std::printf("[stop] during a stalled list walk %.2f s, during a stalled third poll %.2f s\n",
              list_stop, poll_stop);
}

// At difficulty 1 every lane of a pass is a solution, and every submission stalls: stop waits
// for the submission in flight, not for the rest of the pass behind it.
TEST(StopUnderStalls, WaitsForOneSubmissionNotTheWholePass) {
  devnet_testing::DevnetProcess devnet =
      devnet_testing::start_devnet({"--difficulty", "1", "--block-interval", "0"});
  test_tls::ScopedTestRoots trust(devnet_testing::read_text_file(devnet.ca_path));
  devnet_testing::set_fault(devnet, "stall", true, "/submit_work");
  Wallet miner = devnet_testing::new_test_wallet();

  MiningEngine engine;
  engine.timings = end_to_end_timings();
  engine.start(miner, miner.address, miner.public_key_hex, {devnet.url}, 1);
  ASSERT_TRUE(wait_until(
      engine, [](const MiningSnapshot& s) { return s.has_work; }, seconds(30)));
  // Well into the first stalled submission of the first pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  double stop_seconds = timed_stop(engine);
  EXPECT_LT(stop_seconds, kStopBoundSeconds);
  std::printf("[stop] %u lanes a pass, every one a stalled submission: %.2f s\n",
              kordanx_batch_lanes(), stop_seconds);
}

}  // namespace
