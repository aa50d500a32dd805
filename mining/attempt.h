// Attempts of a worker: the job's canonical hashed text with a nonce, its KordanX digest and
// whether it solves the job.
#pragma once
#include <cstdint>
#include <optional>

#include "mining/engine.h"
#include "net/canonical_json.h"
#include "net/u256.h"

// The hashed text's fields from the job; the nonce is set per attempt. The text credits the
// job's pool_miner_address: the pool's payout address in a pool job, the miner's own otherwise.
canonical_json::HashPayload hash_payload_of(const MiningEngine::Work& job);

// One pass of a worker: `count` attempts with the nonces first_nonce + k * step (k < count), hashed
// side by side over the ROM. Digest k goes to digests + 64 * k; solved[k] is true when the job
// has a target and the digest's first 32 bytes, read big-endian, are strictly below it.
void attempt_nonces(canonical_json::HashPayload& payload, std::uint64_t first_nonce,
                    std::uint64_t step, std::uint32_t count, const std::uint8_t* rom,
                    std::uint32_t rom_bytes, const std::optional<U256>& target,
                    std::uint8_t* digests, bool* solved);
