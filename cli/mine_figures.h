// What the monitoring endpoint of kordan-cli mine shows, and its two forms: the JSON of
// GET /summary and the Prometheus text of GET /metrics. The mining loop fills a MineFigures once a
// second; the endpoint only ever formats such a copy.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/hash_rate_history.h"
#include "mining/engine.h"

struct HashRates {
  double over_10s = 0.0;
  double over_60s = 0.0;
  double over_15m = 0.0;
};

struct MineFigures {
  std::string version;    // the program's version
  std::string hash_path;  // "generic", "avx2x8", ...
  int threads = 0;
  std::string address;  // the miner's own address
  double uptime_seconds = 0.0;
  HashRates rates;
  std::vector<HashRates> thread_rates;         // per worker, in worker order
  std::vector<std::uint64_t> thread_attempts;  // per worker, in worker order
  MiningSnapshot snapshot;                     // counters, node, status, job
};

// The hash rates of one reading history over the spans the miner prints.
HashRates rates_of(const HashRateHistory& history);

// "solo" or "pool" for the job being mined, "" before the first job.
std::string mining_mode(const MiningSnapshot& snapshot);

// The state the status text stands for: "connecting", "connected", "no_work", "reconnecting",
// "submissions_failing", "stopped" (a run ended by an error) or "paused_on_battery"
// (--pause-on-battery holds the run); "unknown" for any other text.
std::string status_state(const std::string& status);

// GET /summary. Texts from outside (node, status, last event) are cut and made printable.
std::string summary_json(const MineFigures& figures);

// GET /metrics, in the Prometheus text exposition format 0.0.4.
std::string metrics_text(const MineFigures& figures);
