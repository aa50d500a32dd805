// A scriptable node on a real HTTPS server (127.0.0.1, test CA): the test sets what /work,
// /status and /submit_work answer and reads back what the miner asked.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/tests/https_test_server.h"
#include "net/tests/test_ca.h"
#include "net/tests/test_environment.h"
#include "wallet/wallet.h"

namespace mining_test {

using nlohmann::json;

// One CA for all fake nodes of a test program, trusted in place of the compiled-in roots while
// a TrustFakeNodes lives.
const test_tls::TestCa& fake_node_ca();
struct TrustFakeNodes {
  TrustFakeNodes();
  test_tls::ScopedTestRoots roots;
};

struct FakeNode {
  FakeNode();
  std::string url() const { return server.base_url(); }

  // What the endpoints answer from now on. A status code other than 200 sends `body` as text.
  void set_work(json answer);
  void set_status(json answer);
  void fail_status(int http_code, std::string body = "down");
  void set_submit(json answer);
  void fail_submit(int http_code, std::string body);
  // While held, /submit_work records a submission but answers it only once released (at most
  // 6 s later, past the client's time limit).
  void hold_submissions(bool hold);
  // Every /submit_work answer from now on comes this much later (a slow node).
  void delay_submissions(std::chrono::milliseconds delay);

  int work_requests() const;
  int status_requests() const;
  int failed_status_requests() const;  // answered with fail_status's code
  std::vector<json> submissions() const;

  mutable std::mutex mutex;
  json work_answer = json{{"available", false}};
  json status_answer = json{{"tip_hash", ""}};
  int status_code = 200;
  std::string status_error_body;
  json submit_answer = json{{"accepted", true}};
  int submit_code = 200;
  std::string submit_error_body;
  bool holding_submissions = false;
  std::chrono::milliseconds submit_delay{0};
  std::condition_variable submissions_released;
  int work_count = 0;
  int status_count = 0;
  int status_failures = 0;
  std::vector<json> submitted;

  test_tls::HttpsTestServer server;
};

// A /work answer for a job: the given block, previous hash, hit id and decimal target.
struct JobSpec {
  std::int64_t index = 7;
  std::string previous_hash = "prev-7";
  std::string top_hit_id = "hit-A";
  std::string target = "0";  // "0": no digest ever solves it
  std::int64_t difficulty = 8000;
  std::int64_t dataset_cycle = 1;
};
json job_answer(const JobSpec& spec);

// 2^256 - 1 in decimal: every digest but the all-ones one solves a job with this target.
std::string easiest_target();

// A fresh Ed25519 wallet held in memory only.
Wallet make_test_wallet();

}  // namespace mining_test
