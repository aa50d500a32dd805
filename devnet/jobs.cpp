/*
 * Builds block candidates from the ledger's tip and its oldest waiting transfer, and renders them
 * for /work. new_job leaves the nonce and miner address unset; hashed_payload fills them into a
 * copy, so one job serves many submissions. job_still_current recomputes the values that tie a job
 * to the ledger and compares them.
 */
#include "devnet/jobs.h"

#include <array>

#include "devnet/verify.h"

using nlohmann::json;

namespace {

// Fills the field when no transfer is waiting, with the same 64 digits as a real hash.
const char* const kNoTransferHash =
    "0000000000000000000000000000000000000000000000000000000000000000";

const char* const kSources[] = {"HD 164595", "TRAPPIST-1",       "Kepler-452",  "TOI-700",
                                "Ross 128",  "Tau Ceti",         "Wolf 359",    "GJ 273",
                                "LHS 1140",  "Proxima Centauri", "Epsilon Eri", "Gliese 581"};

// Deterministic draws from SHA-256 of a label, so that a restarted devnet shows the same hits.
struct Draws {
  std::array<uint8_t, 32> bytes;
  size_t used = 0;
  double next() {  // uniform in [0, 1)
    std::uint32_t value = 0;
    // Four bytes per draw, most significant first: 80 00 00 00 gives 2147483648, which divided by
    // 2^32 is 0.5. After eight draws the bytes repeat.
    for (int i = 0; i < 4; ++i) value = value << 8 | bytes[used++ % bytes.size()];
    return value / 4294967296.0;
  }
};

std::string transfer_hash_of(const Ledger& ledger) {
  if (ledger.mempool.empty()) return kNoTransferHash;
  // Only the front counts, so a transfer queued behind it leaves the current job valid.
  return sha256_hex(canonical_json::serialize(ledger.mempool.front().payload));
}

}  // namespace

Hit hit_for_block(std::int64_t index) {
  // Integer division forms the runs: blocks 3, 4 and 5 all give run 1.
  std::int64_t run = index / 3;
  Draws draws{sha256("kordan-devnet hit " + std::to_string(run))};
  Hit hit;
  // Byte 31 lies beyond the 20 bytes the five draws below use up, so the source does not depend on
  // them.
  hit.source_name = kSources[draws.bytes[31] % std::size(kSources)];
  hit.top_hit_id =
      "DVN-" + std::to_string(run) + "-" + sha256_hex(std::to_string(run)).substr(0, 6);
  // Each draw takes the next four bytes, so reordering these lines would change the hits. A draw
  // of 0.5 gives 1550 MHz here.
  hit.freq_mhz = 1400.0 + draws.next() * 300.0;
  hit.drift_rate = (draws.next() - 0.5) * 4.0;
  hit.snr = 8.0 + draws.next() * 40.0;
  hit.ra = draws.next() * 360.0;
  hit.dec = draws.next() * 180.0 - 90.0;
  return hit;
}

json hit_json(const Hit& hit) {
  return {{"source_name", hit.source_name},
          {"top_hit_id", hit.top_hit_id},
          {"freq_mhz", hit.freq_mhz},
          {"drift_rate", hit.drift_rate},
          {"snr", hit.snr},
          {"ra", hit.ra},
          {"dec", hit.dec}};
}

Job new_job(const Ledger& ledger, std::uint64_t id, double now, std::int64_t difficulty,
            std::int64_t dataset_cycle, const std::optional<std::string>& pool_payee) {
  Job job;
  job.id = id;
  job.pool_payee = pool_payee;
  job.carries_transfer = !ledger.mempool.empty();
  job.payload.index = tip(ledger).index + 1;
  job.hit = hit_for_block(job.payload.index);
  job.payload.timestamp = now;
  job.payload.hit_hash = sha256_hex(hit_json(job.hit).dump());
  job.payload.previous_hash = tip(ledger).hash;
  // Seeded by the hit hash, so blocks of one run share a score, which lies from 0.5 up to but not
  // including 1.
  job.payload.verification_score = 0.5 + Draws{sha256(job.payload.hit_hash)}.next() * 0.5;
  job.payload.transfer_hash = transfer_hash_of(ledger);
  job.payload.difficulty = difficulty;
  job.payload.dataset_cycle = dataset_cycle;
  job.payload.classifier_version = kClassifierVersion;
  return job;
}

bool job_still_current(const Job& job, const Ledger& ledger,
                       const std::optional<std::string>& pool_payee) {
  // Timestamp, difficulty and dataset cycle are not compared; a change in those alone does not
  // make a job stale.
  return job.payload.previous_hash == tip(ledger).hash &&
         job.payload.transfer_hash == transfer_hash_of(ledger) && job.pool_payee == pool_payee;
}

canonical_json::HashPayload hashed_payload(const canonical_json::HashPayload& job_payload,
                                           std::uint64_t nonce, const std::string& payee) {
  canonical_json::HashPayload payload = job_payload;
  payload.nonce = nonce;
  payload.miner_address = payee;
  return payload;
}

json work_json(const Job& job, const U256& target) {
  const auto& p = job.payload;
  json work = {{"available", true},
               {"index", p.index},
               {"timestamp", p.timestamp},
               {"hit_hash", p.hit_hash},
               {"previous_hash", p.previous_hash},
               {"verification_score", p.verification_score},
               {"difficulty", p.difficulty},
               {"target", u256_to_decimal(target)},
               {"transfer_hash", p.transfer_hash},
               {"dataset_cycle", p.dataset_cycle},
               {"classifier_version", p.classifier_version},
               {"hit", hit_json(job.hit)}};
  // Solo jobs leave the member out instead of sending null.
  if (job.pool_payee) work["pool_miner_address"] = *job.pool_payee;
  return work;
}
