/*
 * Turns a job into the text that is hashed and tries a batch of nonces on it: all texts are
 * serialized first, then hashed in one call, and each digest is compared with the target.
 */
#include "mining/attempt.h"

#include <string>
#include <vector>

#include "hash/kordanx.h"

canonical_json::HashPayload hash_payload_of(const MiningEngine::Work& job) {
  canonical_json::HashPayload p;
  p.index = job.index;
  p.timestamp = job.timestamp;
  p.hit_hash = job.hit_hash;
  p.previous_hash = job.previous_hash;
  p.verification_score = job.verification_score;
  p.miner_address = job.pool_miner_address;
  p.transfer_hash = job.transfer_hash;
  p.difficulty = job.difficulty;
  p.dataset_cycle = job.dataset_cycle;
  p.classifier_version = job.classifier_version;
  return p;
}

void attempt_nonces(canonical_json::HashPayload& payload, std::uint64_t first_nonce,
                    std::uint64_t step, std::uint32_t count, const std::uint8_t* rom,
                    std::uint32_t rom_bytes, const std::optional<U256>& target,
                    std::uint8_t* digests, bool* solved) {
  std::vector<std::string> texts(count);
  std::vector<const std::uint8_t*> data(count);
  std::vector<std::uint32_t> lens(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    // The product is 64-bit: first_nonce 5 and step 4 give 5, 9, 13. The caller's payload keeps
    // the last nonce.
    payload.nonce = first_nonce + k * step;
    texts[k] = canonical_json::serialize(payload);
    // The pointer stays valid through the hashing because texts has its full size already and no
    // string changes after this.
    data[k] = reinterpret_cast<const std::uint8_t*>(texts[k].data());
    lens[k] = static_cast<std::uint32_t>(texts[k].size());
  }
  kordanx_hash_payload_batch(data.data(), lens.data(), count, rom, rom_bytes, digests);
  // Without a target every flag is still written, as false.
  for (std::uint32_t k = 0; k < count; ++k)
    solved[k] = target && digest_below_target(digests + 64 * k, *target);
}
