// Jobs: the block candidates the node hands out in /work and later recognises in /submit_work.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "devnet/ledger.h"
#include "net/canonical_json.h"
#include "net/u256.h"

inline constexpr const char* kClassifierVersion = "devnet-classifier-3";

// The candidate signal a job carries for the dashboard; it changes every few blocks.
struct Hit {
  std::string source_name;
  std::string top_hit_id;
  double freq_mhz = 0;
  double drift_rate = 0;  // Hz per second
  double snr = 0;
  double ra = 0;   // degrees
  double dec = 0;  // degrees
};

// The hit of block `index`: the same for every block of a run of three, different for the next run.
Hit hit_for_block(std::int64_t index);
nlohmann::json hit_json(const Hit& hit);

struct Job {
  std::uint64_t id = 0;
  // The hashed text's values, except nonce and, for solo jobs, miner_address (the submitter's).
  canonical_json::HashPayload payload;
  std::optional<std::string> pool_payee;  // pool jobs: the payout address the hashed text credits
  bool carries_transfer = false;  // the oldest waiting transfer goes into the block it closes
  Hit hit;
  std::set<std::pair<std::string, std::uint64_t>> accepted_nonces;  // (payee, nonce) already taken
};

// A new job on the tip of `ledger`, carrying the oldest waiting transfer if there is one.
Job new_job(const Ledger& ledger, std::uint64_t id, double now, std::int64_t difficulty,
            std::int64_t dataset_cycle, const std::optional<std::string>& pool_payee);

// True when `job` is still what the node would hand out now (same tip, transfer and payee).
bool job_still_current(const Job& job, const Ledger& ledger,
                       const std::optional<std::string>& pool_payee);

// The hashed text's values of a job (its payload) for one nonce and payee.
canonical_json::HashPayload hashed_payload(const canonical_json::HashPayload& job_payload,
                                           std::uint64_t nonce, const std::string& payee);

// The /work answer for a job.
nlohmann::json work_json(const Job& job, const U256& target);
