#include "mining/attempt.h"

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

bool attempt_nonce(canonical_json::HashPayload& payload, std::uint64_t nonce, const std::uint8_t* rom,
                   std::uint32_t rom_bytes, const std::optional<U256>& target, std::uint8_t* digest) {
    payload.nonce = nonce;
    std::string text = canonical_json::serialize(payload);
    kordanx_hash_payload(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()),
                         rom, rom_bytes, digest);
    return target && digest_below_target(digest, *target);
}
