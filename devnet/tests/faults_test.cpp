// Each fault switch, turned on and off while the devnet runs, seen through the project's client.
#include <functional>
#include <gtest/gtest.h>

#include "devnet_test_support.h"
#include "net/transport.h"
#include "wallet/keys.h"

using devnet_testing::new_test_wallet;
using devnet_testing::set_fault;
using nlohmann::json;

namespace {

// The message of what `request` throws, or "" when it does not throw.
std::string failure_of(const std::function<void()>& request) {
  // Only exceptions derived from std::exception become text; anything else passes through and
  // fails the test. One with an empty message would look like success.
  try {
    request();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// All cases share one devnet and run in turn: switch on, check the effect, switch off, check that
// ordinary work is back. A fault that lingers is therefore reported under its own name and not in
// the next case.
TEST(Faults, EachSwitchDoesWhatItSaysUntilItIsTurnedOff) {
  Wallet pool = new_test_wallet();
  // The stall of 4 seconds is longer than the 2 seconds `work` allows, so the client gives up
  // first and the timeout message is certain to be its own.
  TrustedDevnet devnet({"--block-interval", "0", "--pool", pool.address, "--stall-seconds", "4"});
  const std::string work_url = devnet.url("/work"), status_url = devnet.url("/status");
  auto work = [&] { return http_get_json(work_url, 2); };

  struct Case {
    const char* fault;
    std::function<void()> expect_on;
  };
  const Case cases[] = {
      {"http_500", [&] { EXPECT_EQ(failure_of(work), "HTTP status 500: busy"); }},
      {"stall", [&] { EXPECT_EQ(failure_of(work), "HTTP request failed: Timeout was reached"); }},
      {"malformed_json",
       [&] {
         // The answer still has status 200, as curl shows, so the failure must come from parsing
         // the body and not from the HTTP status.
         EXPECT_THROW(work(), json::parse_error);
         EXPECT_EQ(curl(devnet.process, "/work").status, 200);
       }},
      {"oversize_body",
       [&] {
         // Only the start of the message is fixed here. Curl is not bound by the client's limit,
         // so it can show that the body is exactly one byte too long.
         EXPECT_TRUE(failure_of(work).starts_with("HTTP request failed: ")) << failure_of(work);
         CurlAnswer big = curl(devnet.process, "/work");
         EXPECT_EQ(big.body.size(), kMaxResponseBytes + 1);
         EXPECT_NO_THROW(big.json());  // valid JSON, only too big
       }},
      {"no_target",
       [&] {
         json answer = work();
         EXPECT_FALSE(answer.contains("target"));
         EXPECT_TRUE(answer.contains("difficulty") && answer.contains("previous_hash"));
       }},
      {"no_work",
       [&] {
         // Equality with the whole object also proves that no leftover job members are sent.
         EXPECT_EQ(work(), (json{{"available", false}}));
       }},
      {"pool_address_changed",
       [&] {
         std::string payee = work()["pool_miner_address"];
         // The replacement must be a well-formed address, so a client cannot catch the change by
         // checking the format and has to compare it with the address it expects.
         EXPECT_NE(payee, pool.address);
         EXPECT_TRUE(is_valid_address(payee)) << payee;
       }},
      {"new_tip",
       [&] {
         std::string job_tip = work()["previous_hash"];
         // Two reads show that the difference from the job's tip lasts beyond one answer. The two
         // tips are not compared with each other.
         std::string first = http_get_json(status_url)["tip_hash"],
                     second = http_get_json(status_url)["tip_hash"];
         EXPECT_NE(first, job_tip);
         EXPECT_NE(second, job_tip);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    set_fault(devnet.process, c.fault, true);
    c.expect_on();
    set_fault(devnet.process, c.fault, false);
    // One normal answer checks the switches that alter the job: the target is present, the payee
    // is the pool again, and the reported tip agrees with the job's previous hash.
    json normal = work();
    EXPECT_TRUE(normal.contains("target"));
    EXPECT_EQ(normal["pool_miner_address"], pool.address);
    EXPECT_EQ(http_get_json(status_url)["tip_hash"], normal["previous_hash"]);
  }
}

// Starts with the fault limited to /status by a command-line option, then sets the same switch for
// /balance while the devnet runs.
TEST(Faults, APathLimitsASwitchToOneEndpoint) {
  Wallet someone = new_test_wallet();
  TrustedDevnet devnet({"--block-interval", "0", "--fault", "http_500:/status"});
  EXPECT_EQ(failure_of([&] { devnet.get("/status"); }), "HTTP status 500: busy");
  EXPECT_NO_THROW(devnet.get("/work"));

  // A switch holds one path, so the new one replaces the old and /status answers again. The limit
  // also covers longer paths: /balance matches /balance/ followed by an address.
  set_fault(devnet.process, "http_500", true, "/balance");
  EXPECT_NO_THROW(devnet.get("/status"));
  EXPECT_EQ(failure_of([&] { devnet.get("/balance/" + someone.address); }),
            "HTTP status 500: busy");

  json switches = curl(devnet.process, "/devnet/faults").json();
  EXPECT_EQ(switches["http_500"], (json{{"on", true}, {"path", "/balance"}}));
  EXPECT_EQ(switches["stall"], (json{{"on", false}, {"path", ""}}));
  // The non-empty body makes this a POST. A switch name the devnet does not know must be refused
  // and not ignored.
  EXPECT_EQ(curl(devnet.process, "/devnet/faults", R"({"name": "explode", "on": true})").status,
            400);
}

TEST(Faults, AStalledAnswerDoesNotHoldUpTheOtherEndpointsOrTheShutdown) {
  TrustedDevnet devnet(
      {"--block-interval", "0", "--stall-seconds", "30", "--fault", "stall:/work"});
  // The client leaves after 1 second, but the stall is set to 30. The devnet therefore still has
  // an unfinished answer while /status is asked and the shutdown begins.
  EXPECT_EQ(failure_of([&] { http_get_json(devnet.url("/work"), 1); }),
            "HTTP request failed: Timeout was reached");
  EXPECT_NO_THROW(http_get_json(devnet.url("/status"), 2));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(devnet_testing::stop_devnet(devnet.process), 0);
  // Ten seconds is well below the 30-second stall, so a shutdown that waited for the stalled
  // answer would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
