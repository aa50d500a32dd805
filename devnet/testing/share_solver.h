// Mining by hand for tests: a fresh account, and a share for a /work job found the way the miner
// finds one (canonical hashed text, KordanX over the epoch ROM, signature over the digest).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/canonical_json.h"
#include "wallet/wallet.h"

namespace devnet_testing {

// A fresh Ed25519 key with its address and public key, held in memory only.
Wallet new_test_wallet();

struct FoundShare {
  std::uint64_t nonce = 0;
  std::string digest_hex;  // the first 32 digest bytes, as signed
  nlohmann::json body;     // the /submit_work body
};

// Tries nonces from `first_nonce` up for the job in `work` (a /work answer) until the digest is
// strictly below its target, or, with below_target false, until it is not. The hashed text credits
// the job's "pool_miner_address" when there is one, else the miner's own address.
FoundShare find_share(const nlohmann::json& work, const Wallet& miner, bool below_target = true,
                      std::uint64_t first_nonce = 0);

// A signed /submit_transfer body sending `amount` to `recipient`.
nlohmann::json signed_transfer(const Wallet& sender, std::int64_t nonce,
                               const std::string& recipient, double amount, double fee = 0.01);
// The same, paying several recipients in one transfer.
nlohmann::json signed_transfer(const Wallet& sender, std::int64_t nonce,
                               const std::vector<canonical_json::Recipient>& recipients,
                               double fee = 0.01);

}  // namespace devnet_testing
