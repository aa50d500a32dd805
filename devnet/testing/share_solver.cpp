/*
 * Plays the miner's and the sender's part for tests, producing request bodies that are really
 * signed. A share is found by filling a payload from the job, building the ROM for its seed and
 * hashing the payload's canonical text with rising nonces. Transfers sign the canonical text of
 * their payload directly. Both need a wallet holding a private key, such as a freshly generated
 * one.
 */
#include "devnet/testing/share_solver.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <stdexcept>
#include <vector>

#include "hash/kordanx.h"
#include "net/canonical_json.h"
#include "net/mining_api.h"
#include "net/account_api.h"
#include "wallet/keys.h"

namespace devnet_testing {

namespace {

// The ROM of the last seed asked for: tests mine a handful of jobs of one epoch.
const std::vector<std::uint8_t>& rom_for(const std::string& seed_text) {
  // The lock covers the lookup and the rebuild but not later use of the returned reference. A call
  // with another seed overwrites the same vector, so finish with one ROM before asking for the
  // next.
  static std::mutex mutex;
  static std::string cached_seed;
  static std::vector<std::uint8_t> rom;
  std::lock_guard lock(mutex);
  if (seed_text != cached_seed) {
    unsigned char seed[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(seed_text.data()), seed_text.size(), seed);
    rom.assign(KORDANX_ROM_SIZE, 0);
    kordanx_build_rom(seed, sizeof seed, rom.data(), KORDANX_ROM_SIZE);
    // Recorded last, so an exception while the ROM is allocated does not leave the new seed paired
    // with old bytes.
    cached_seed = seed_text;
  }
  return rom;
}

}  // namespace

Wallet new_test_wallet() {
  std::shared_ptr<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  if (!key) throw std::runtime_error("Ed25519 key generation failed");
  unsigned char raw[32];
  size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key.get(), raw, &length) != 1)
    throw std::runtime_error("no raw public key");
  return Wallet{key, derive_address(raw), to_hex(raw, sizeof raw)};
}

FoundShare find_share(const nlohmann::json& work, const Wallet& miner, bool below_target,
                      std::uint64_t first_nonce) {
  canonical_json::HashPayload payload;
  payload.index = node_api::get_int_flexible(work, "index");
  payload.timestamp = work.at("timestamp").get<double>();
  payload.hit_hash = work.at("hit_hash").get<std::string>();
  payload.previous_hash = work.at("previous_hash").get<std::string>();
  payload.verification_score = work.at("verification_score").get<double>();
  payload.difficulty = node_api::get_int_flexible(work, "difficulty");
  // Fields read with value() or contains() may be absent from the job: texts become empty and the
  // cycle becomes 1. Those read with at() are required and throw when missing.
  payload.transfer_hash = work.value("transfer_hash", "");
  payload.dataset_cycle =
      work.contains("dataset_cycle") ? node_api::get_int_flexible(work, "dataset_cycle") : 1;
  payload.classifier_version = work.value("classifier_version", "");
  payload.miner_address = work.value("pool_miner_address", miner.address);
  U256 target = node_api::decimal_target(work.at("target"));

  // The miner's seed rule, written out here rather than taken from the devnet, so that a slip in
  // either one shows up as refused shares.
  std::string seed_text = "testnet:kordanx-rom:" + std::to_string(payload.index / 45) + ":" +
                          std::to_string(payload.dataset_cycle);
  // Integer division groups 45 indexes per ROM: index 89 gives epoch 1 and index 90 gives epoch 2,
  // so index 100 in cycle 1 has the seed text "testnet:kordanx-rom:2:1".
  const auto& rom = rom_for(seed_text);
  std::uint8_t digest[KORDANX_DIGEST_SIZE];
  // There is no upper limit, so the call returns only on success. With evenly spread digests,
  // difficulty 50 takes about 50 tries on average, while a share that misses the target usually
  // turns up at once.
  for (std::uint64_t nonce = first_nonce;; ++nonce) {
    payload.nonce = nonce;
    std::string text = canonical_json::serialize(payload);
    kordanx_hash_payload(reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<uint32_t>(text.size()), rom.data(), KORDANX_ROM_SIZE, digest);
    // One comparison serves both modes: a nonce is skipped when its result differs from the one
    // wanted.
    if (digest_below_target(digest, target) != below_target) continue;
    FoundShare share;
    share.nonce = nonce;
    share.digest_hex = to_hex(digest, 32);
    // The signature covers the hex text of the digest, not its raw bytes. The body names the
    // miner's own address even when the hashed text credits a pool address.
    share.body = node_api::submit_work_body(miner.address, miner.public_key_hex, nonce,
                                            sign_message_b64(miner.key.get(), share.digest_hex));
    return share;
  }
}

nlohmann::json signed_transfer(const Wallet& sender, std::int64_t nonce,
                               const std::string& recipient, double amount, double fee) {
  // Naming the vector type selects the overload for several recipients, where the work is done.
  return signed_transfer(sender, nonce, std::vector<canonical_json::Recipient>{{recipient, amount}},
                         fee);
}

nlohmann::json signed_transfer(const Wallet& sender, std::int64_t nonce,
                               const std::vector<canonical_json::Recipient>& recipients,
                               double fee) {
  canonical_json::TransferPayload payload;
  payload.fee = fee;
  payload.from_address = sender.address;
  payload.nonce = nonce;
  payload.recipients = recipients;
  payload.timestamp =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The signed text and the body come from the same payload, so no field may change after this
  // point.
  std::string signature = sign_message_b64(sender.key.get(), canonical_json::serialize(payload));
  return node_api::submit_transfer_body(payload, sender.public_key_hex, signature);
}

}  // namespace devnet_testing
