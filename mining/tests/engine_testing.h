// Running a MiningEngine in tests: short waits, and waiting for what a snapshot should show.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

#include "mining/engine.h"

namespace mining_test {

// The production waits shrunk so that a test sees several polls and samples in a second.
inline MiningTimings fast_timings() {
  MiningTimings t;
  t.pass_pause = std::chrono::milliseconds(20);
  t.status_poll_interval = std::chrono::milliseconds(150);
  t.hashrate_sample_interval = std::chrono::milliseconds(100);
  t.empty_job_retry = std::chrono::milliseconds(10);
  t.request_timeout_seconds = 5;
  return t;
}

// Takes snapshots until `condition` holds (true) or `limit` has passed (false).
inline bool wait_until(const MiningEngine& engine,
                       const std::function<bool(const MiningSnapshot&)>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition(engine.snapshot())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition(engine.snapshot());
}

}  // namespace mining_test
