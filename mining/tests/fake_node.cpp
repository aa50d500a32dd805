/*
 * Answers a miner's HTTPS requests for work, status and submissions from fields that the test can
 * change mid-run. Requests and the test's own calls may come from different threads, so one mutex
 * guards the scripted answers, the counters and the recorded submissions. A setter therefore takes
 * effect with the next answer built, without a server restart. Helpers at the end build the job
 * JSON and a wallet.
 */
#include "mining/tests/fake_node.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <thread>

#include "net/u256.h"
#include "wallet/keys.h"

namespace mining_test {

// The static is built on the first call and shared afterwards, so the certificate trusted by
// TrustFakeNodes is the one that signed each FakeNode's server identity.
const test_tls::TestCa& fake_node_ca() {
  static const test_tls::TestCa ca = test_tls::make_test_ca("Kordan mining test CA");
  return ca;
}

TrustFakeNodes::TrustFakeNodes() : roots(fake_node_ca().certificate_pem) {}

// The routes are registered before the server starts, so the first request already finds them. The
// handlers capture this; server is declared last and so is destroyed first, ahead of the mutex and
// answers they use.
FakeNode::FakeNode() : server(test_tls::issue_server_identity(fake_node_ca())) {
  server.http.Get("/work", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    ++work_count;
    res.set_content(work_answer.dump(), "application/json");
  });
  server.http.Get("/status", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    ++status_count;
    if (status_code != 200) {
      ++status_failures;
      res.status = status_code;
      res.set_content(status_error_body, "text/plain");
      return;
    }
    res.set_content(status_answer.dump(), "application/json");
  });
  server.http.Post("/submit_work", [this](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mutex);
    // Recorded before any wait, so the test can see a submission that is still held.
    submitted.push_back(json::parse(req.body));
    // Waiting gives up the mutex, so setters and other requests go on meanwhile. It ends at once
    // if nothing is held.
    submissions_released.wait_for(lock, std::chrono::seconds(6),
                                  [this] { return !holding_submissions; });
    if (submit_delay.count() > 0) {
      // Slow, not stuck: other submissions are taken and answered meanwhile.
      std::chrono::milliseconds delay = submit_delay;
      lock.unlock();
      std::this_thread::sleep_for(delay);
      // The answer is read after the sleep, so a set_submit or fail_submit made during the delay
      // decides what is sent.
      lock.lock();
    }
    if (submit_code != 200) {
      res.status = submit_code;
      res.set_content(submit_error_body, "text/plain");
      return;
    }
    res.set_content(submit_answer.dump(), "application/json");
  });
  server.start();
}

void FakeNode::set_work(json answer) {
  std::lock_guard<std::mutex> lock(mutex);
  work_answer = std::move(answer);
}

void FakeNode::set_status(json answer) {
  std::lock_guard<std::mutex> lock(mutex);
  status_answer = std::move(answer);
  status_code = 200;
}

void FakeNode::fail_status(int http_code, std::string body) {
  std::lock_guard<std::mutex> lock(mutex);
  status_code = http_code;
  status_error_body = std::move(body);
}

void FakeNode::set_submit(json answer) {
  std::lock_guard<std::mutex> lock(mutex);
  submit_answer = std::move(answer);
  submit_code = 200;
}

void FakeNode::fail_submit(int http_code, std::string body) {
  std::lock_guard<std::mutex> lock(mutex);
  submit_code = http_code;
  submit_error_body = std::move(body);
}

void FakeNode::hold_submissions(bool hold) {
  std::lock_guard<std::mutex> lock(mutex);
  holding_submissions = hold;
  // Waiters recheck the flag on waking, so hold = true leaves them waiting.
  submissions_released.notify_all();
}

void FakeNode::delay_submissions(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex);
  submit_delay = delay;
}

int FakeNode::work_requests() const {
  std::lock_guard<std::mutex> lock(mutex);
  return work_count;
}

int FakeNode::status_requests() const {
  std::lock_guard<std::mutex> lock(mutex);
  return status_count;
}

int FakeNode::failed_status_requests() const {
  std::lock_guard<std::mutex> lock(mutex);
  return status_failures;
}

std::vector<json> FakeNode::submissions() const {
  std::lock_guard<std::mutex> lock(mutex);
  return submitted;
}

// hit_hash follows from the index alone: index 7 gives hh-7, whatever top_hit_id is.
json job_answer(const JobSpec& spec) {
  return json{
      {"available", true},
      {"index", spec.index},
      {"timestamp", 1765800000.5},
      {"hit_hash", "hh-" + std::to_string(spec.index)},
      {"previous_hash", spec.previous_hash},
      {"verification_score", 0.875},
      {"difficulty", spec.difficulty},
      {"target", spec.target},
      {"transfer_hash", "th"},
      {"dataset_cycle", spec.dataset_cycle},
      {"classifier_version", "v3"},
      {"hit",
       {{"source_name", "Kepler-62"},
        {"top_hit_id", spec.top_hit_id},
        {"freq_mhz", 1420.405751},
        {"drift_rate", -0.125},
        {"snr", 31.5},
        {"ra", 283.2},
        {"dec", 45.3}}},
  };
}

std::string easiest_target() { return u256_to_decimal(u256_max()); }

Wallet make_test_wallet() {
  EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!raw) throw std::runtime_error("test wallet: Ed25519 key generation failed");
  Wallet wallet;
  // wallet owns the key from here, so the throw below frees it too; raw is only borrowed
  // afterwards.
  wallet.key.reset(raw, EVP_PKEY_free);
  unsigned char public_key[32];
  // Goes in as the buffer's size and comes back as the bytes written, 32 for Ed25519.
  size_t length = sizeof public_key;
  if (EVP_PKEY_get_raw_public_key(raw, public_key, &length) != 1 || length != 32) {
    throw std::runtime_error("test wallet: no raw public key");
  }
  wallet.public_key_hex = to_hex(public_key, 32);
  wallet.address = derive_address(public_key);
  return wallet;
}

}  // namespace mining_test
