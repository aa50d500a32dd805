/*
 * Checks the mining attempt from job to verdict: the payload's text, the digests of a batched
 * pass, and the comparison with the target. The tests share a small ROM and a fixed pool job, both
 * the same on every call, so digests can be compared between separate runs of the hash.
 */
#include "mining/attempt.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "hash/kordanx.h"

namespace {

constexpr std::uint32_t kRomBytes = 4096;  // the hash works the same over any ROM length

std::vector<std::uint8_t> small_rom() {
  std::vector<std::uint8_t> rom(kRomBytes);
  // The first byte is 7 and the other 31 are zero.
  const std::uint8_t seed[32] = {7};
  kordanx_build_rom(seed, 32, rom.data(), kRomBytes);
  return rom;
}

MiningEngine::Work pool_job() {
  MiningEngine::Work job;
  job.index = 1234;
  job.timestamp = 1765800000.0;
  job.hit_hash = "hh";
  job.previous_hash = "prev";
  job.verification_score = 1.0;
  job.transfer_hash = "th";
  job.difficulty = 400000;
  job.dataset_cycle = 2;
  job.classifier_version = "v3";
  // Differs from any default, so the expected text shows that the payload's miner_address comes
  // from the job's pool address.
  job.pool_miner_address = "KRD" + std::string(40, 'a');
  job.has_pool_miner_address = true;
  return job;
}

TEST(HashPayloadOf, CarriesTheJobAndCreditsItsPayee) {
  canonical_json::HashPayload p = hash_payload_of(pool_job());
  p.nonce = 9;
  // The text is hashed, so each byte counts: keys in alphabetical order, a space after each colon
  // and comma, and ".0" kept on whole floating-point values.
  EXPECT_EQ(canonical_json::serialize(p),
            "{\"classifier_version\": \"v3\", \"dataset_cycle\": 2, \"difficulty\": 400000, "
            "\"hit_hash\": \"hh\", "
            "\"index\": 1234, \"miner_address\": \"KRDaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\", "
            "\"nonce\": 9, "
            "\"previous_hash\": \"prev\", \"timestamp\": 1765800000.0, \"transfer_hash\": \"th\", "
            "\"verification_score\": 1.0}");
}

TEST(AttemptNonces, HashesTheCanonicalTextOfEachNonceOfThePass) {
  // A pass that is not a multiple of the lanes, with the stride of the third of three workers.
  std::vector<std::uint8_t> rom = small_rom();
  canonical_json::HashPayload payload = hash_payload_of(pool_job());
  // 19 is prime, so any lane count from 2 to 18 leaves a partial last group.
  constexpr std::uint32_t kCount = 19;
  std::vector<std::uint8_t> digests(64 * kCount);
  bool solved[kCount];
  attempt_nonces(payload, 42, 3, kCount, rom.data(), kRomBytes, std::nullopt, digests.data(),
                 solved);

  for (std::uint32_t k = 0; k < kCount; ++k) {
    canonical_json::HashPayload expected = hash_payload_of(pool_job());
    // Start 42 and stride 3 give nonces 42, 45 and so on up to 96 for k = 18; each is hashed
    // singly as the reference for the batched digest at offset 64 * k.
    expected.nonce = 42 + 3 * k;
    std::string text = canonical_json::serialize(expected);
    std::uint8_t want[64];
    kordanx_hash_payload(reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<std::uint32_t>(text.size()), rom.data(), kRomBytes, want);
    EXPECT_EQ(std::vector<std::uint8_t>(digests.begin() + 64 * k, digests.begin() + 64 * (k + 1)),
              std::vector<std::uint8_t>(want, want + 64))
        << "attempt " << k;
    // Without a target no attempt may be reported as solved.
    EXPECT_FALSE(solved[k]);
  }
}

TEST(AttemptNonces, SolvesOnlyStrictlyBelowTheTarget) {
  std::vector<std::uint8_t> rom = small_rom();
  canonical_json::HashPayload payload = hash_payload_of(pool_job());
  std::uint8_t digest[64];
  bool unused;
  // This pass only obtains the digest of nonce 1; the cases below repeat the same nonce, so their
  // targets can be set right at its value.
  attempt_nonces(payload, 1, 1, 1, rom.data(), kRomBytes, std::nullopt, digest, &unused);

  // The digest's own value as the target, and that value plus one (big-endian, with carry).
  U256 equal = u256_from_big_endian(digest);
  std::array<std::uint8_t, 32> plus_one = u256_to_big_endian(equal);
  // The loop condition does the work: a byte that wraps from 0xff to 0 carries into the one before
  // it, and the first that does not wrap ends the loop. An ending of 12 ff becomes 13 00.
  for (int i = 31; i >= 0 && ++plus_one[i] == 0; --i) {
  }
  // The equal and plus-one targets pin the comparison as strict from both sides; nothing unsigned
  // lies below the zero target.
  struct Case {
    const char* what;
    std::optional<U256> target;
    bool solves;
  } cases[] = {
      {"no target", std::nullopt, false},
      {"target equal to the digest", equal, false},
      {"target one above the digest", u256_from_big_endian(plus_one.data()), true},
      {"largest target", u256_max(), true},
      {"zero target", U256{}, false},
  };
  for (const Case& c : cases) {
    std::uint8_t again[64];
    // Starts as the wrong answer, so a flag that attempt_nonces left unwritten fails the case.
    bool solved = !c.solves;
    attempt_nonces(payload, 1, 1, 1, rom.data(), kRomBytes, c.target, again, &solved);
    EXPECT_EQ(solved, c.solves) << c.what;
  }
}

}  // namespace
