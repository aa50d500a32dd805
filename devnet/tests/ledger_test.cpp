// The chain's rules without a server: which transfers wait for a block, what a block does to the
// accounts, and what the stored form keeps.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "devnet/ledger.h"
#include "devnet/testing/share_solver.h"
#include "wallet/keys.h"

using devnet_testing::new_test_wallet;
using devnet_testing::signed_transfer;
using nlohmann::json;

namespace {

// Alice starts with 5 KRDN, which is 500,000,000 units, and Bob with nothing. The ledger must stay
// declared after alice, because members are initialised in declaration order and it needs her
// address.
struct FundedChain {
  Wallet alice = new_test_wallet();
  Wallet bob = new_test_wallet();
  Ledger ledger = genesis_ledger({{alice.address, 5 * kUnitsPerKrdn}}, 1700000000.5);

  // Builds and signs a transfer from Alice, to Bob when `to` is empty. It does not touch the
  // ledger, so tests can make transfers with any nonce, including wrong ones, and decide
  // themselves whether they wait in the mempool.
  Transfer transfer(std::int64_t nonce, double amount, const std::string& to = "") {
    return transfer_from_request(
        signed_transfer(alice, nonce, to.empty() ? bob.address : to, amount));
  }
};

// Makes a block that fits the tip at the time of the call; once another block is appended it is
// stale. The hash is only a readable label such as block-1. Without a miner the reward is 0, and a
// caller that adds a transfer must add its fee to the reward itself if the test depends on it.
Block empty_block_on(const Ledger& ledger, const std::string& miner = "") {
  Block block;
  block.index = tip(ledger).index + 1;
  block.previous_hash = tip(ledger).hash;
  block.hash = "block-" + std::to_string(block.index);
  block.miner_address = miner;
  block.reward = miner.empty() ? 0 : kBlockReward;
  return block;
}

TEST(Transfers, ASignedTransferWithinTheBalanceWaitsAndAnyTamperingIsRefused) {
  FundedChain chain;
  Transfer good = chain.transfer(0, 1.5);
  // The unchanged transfer has to pass first. Only then does each refusal below follow from the
  // one change its case makes.
  EXPECT_EQ(refuse_transfer(chain.ledger, good), std::nullopt);

  struct Case {
    const char* what;
    std::function<void(Transfer&)> change;
    const char* reason_begins;
  };
  const Case cases[] = {
      {"amount changed after signing", [](Transfer& t) { t.payload.recipients[0].amount = 1.6; },
       "invalid signature"},
      {"signature of another text",
       [&](Transfer& t) { t.signature = chain.transfer(0, 2.0).signature; }, "invalid signature"},
      {"signature not Base64", [](Transfer& t) { t.signature = "not a signature"; },
       "invalid signature"},
      {"key of someone else", [&](Transfer& t) { t.sender_pubkey = chain.bob.public_key_hex; },
       "from_address does not match"},
      {"key not hexadecimal", [](Transfer& t) { t.sender_pubkey = std::string(64, 'g'); },
       "sender_pubkey must be"},
  };
  for (const auto& c : cases) {
    // Each case changes a fresh copy, so the changes do not add up.
    Transfer changed = good;
    c.change(changed);
    auto reason = refuse_transfer(chain.ledger, changed);
    ASSERT_TRUE(reason) << c.what;
    EXPECT_EQ(reason->rfind(c.reason_begins, 0), 0u) << c.what << ": " << *reason;
  }
}

// These transfers all carry a valid signature, so a refusal must come from the nonce, the amount,
// the recipient or the fee. The balance is tested at its edge: 4.99 plus the 0.01 fee is exactly 5
// and passes, while 4.995 plus 0.01 is 5.005 and does not.
TEST(Transfers, SignedButUnacceptableValuesAreRefusedWithTheirReason) {
  FundedChain chain;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::int64_t nonce;
    double amount;
    std::string to;
    double fee;
    const char* reason_begins;
  };
  const Case cases[] = {
      {1, 1.0, "", 0.01, "wrong nonce: expected 0, got 1"},
      {-1, 1.0, "", 0.01, "wrong nonce"},
      {0, 4.99, "", 0.01, ""},  // exactly the balance with the fee
      {0, 4.995, "", 0.01, "insufficient spendable balance"},
      {0, 0.0, "", 0.01, "amounts must be finite and positive"},
      {0, -1.0, "", 0.01, "amounts must be finite and positive"},
      {0, std::nan(""), "", 0.01, "amounts must be finite and positive"},
      {0, inf, "", 0.01, "amounts must be finite and positive"},
      {0, 1.0, "KRDnot-an-address", 0.01, "recipient KRDnot-an-address is not a KRDN address"},
      {0, 1.0, "", 0.001, "fee must be at least 0.01"},
      {0, 1.0, "", 0.5, ""},  // a higher fee is fine
  };
  for (const auto& c : cases) {
    // The request is built with an amount of 1.0, which is replaced afterwards, because JSON has
    // no form for NaN or infinity.
    Transfer transfer = transfer_from_request(
        signed_transfer(chain.alice, c.nonce, c.to.empty() ? chain.bob.address : c.to, 1.0, c.fee));
    // Values JSON cannot carry are put in and signed directly.
    transfer.payload.recipients[0].amount = c.amount;
    // The payload must be signed again after the amount is changed. With the old signature, the
    // altered cases would be refused as "invalid signature" before showing the reason under test.
    transfer.signature =
        sign_message_b64(chain.alice.key.get(), canonical_json::serialize(transfer.payload));
    auto reason = refuse_transfer(chain.ledger, transfer);
    // An empty reason marks a case that must be accepted.
    if (*c.reason_begins == '\0') {
      EXPECT_EQ(reason, std::nullopt) << "amount " << c.amount << " fee " << c.fee;
    } else {
      ASSERT_TRUE(reason) << c.reason_begins;
      EXPECT_EQ(reason->rfind(c.reason_begins, 0), 0u) << *reason;
    }
  }
}

TEST(Transfers, WaitingTransfersUseTheNextNoncesAndReserveTheirAmounts) {
  FundedChain chain;
  chain.ledger.mempool.push_back(chain.transfer(0, 2.0));
  // The waiting transfer costs 2.0 plus the 0.01 fee, or 201,000,000 units. The balance stays
  // whole until a block carries it, but only 299,000,000 units remain spendable and the next nonce
  // is already 1.
  AccountView alice = view_account(chain.ledger, chain.alice.address);
  EXPECT_EQ(alice.balance, 500'000'000);
  EXPECT_EQ(alice.spendable_balance, 500'000'000 - 201'000'000);
  EXPECT_EQ(alice.nonce, 1);

  // A second transfer needs nonce 1 and must fit what the first left spendable.
  EXPECT_TRUE(refuse_transfer(chain.ledger, chain.transfer(0, 1.0)));
  // With the fee this needs 3.01 where 2.99 is spendable, although the balance of 5 would cover
  // it. The transfer of 2.0 below needs 2.01 and fits.
  EXPECT_EQ(*refuse_transfer(chain.ledger, chain.transfer(1, 3.0)),
            "insufficient spendable balance");
  EXPECT_EQ(refuse_transfer(chain.ledger, chain.transfer(1, 2.0)), std::nullopt);
}

// Follows one transfer from the mempool into a block, then checks the sender, the recipient and
// the miner, and finally the JSON record that is served for the block.
TEST(Blocks, ABlockPaysItsMinerAndCarriesTheOldestTransfer) {
  FundedChain chain;
  Wallet miner = new_test_wallet();
  Transfer transfer = chain.transfer(0, 2.0);
  chain.ledger.mempool.push_back(transfer);

  Block block = empty_block_on(chain.ledger, miner.address);
  block.transfer = transfer;
  // The miner is paid what the block's reward says, so the fee is added here: 1,000,000 units on
  // top of kBlockReward.
  block.reward = kBlockReward + transfer_fee(transfer);
  append_block(chain.ledger, block);

  EXPECT_TRUE(chain.ledger.mempool.empty());
  AccountView alice = view_account(chain.ledger, chain.alice.address);
  EXPECT_EQ(alice.balance, 500'000'000 - 201'000'000);
  // The nonce was already 1 while the transfer waited. It must stay 1 now that the transfer counts
  // in the account and no longer in the mempool.
  EXPECT_EQ(alice.nonce, 1);
  EXPECT_EQ(view_account(chain.ledger, chain.bob.address).balance, 200'000'000);
  AccountView paid = view_account(chain.ledger, miner.address);
  EXPECT_EQ(paid.balance, kBlockReward + 1'000'000);
  EXPECT_EQ(paid.blocks_mined, 1);

  // The served record has every member the wallet reads.
  json record = block_json(tip(chain.ledger));
  EXPECT_EQ(record["index"], 1);
  EXPECT_EQ(record["miner_address"], miner.address);
  EXPECT_EQ(record["transfer"]["from_address"], chain.alice.address);
  EXPECT_EQ(record["transfer"]["nonce"], 0);
  // The transfer's own amount includes the fee, 2.0 + 0.01, while the recipient's amount further
  // down is the 2.0 that arrives.
  EXPECT_DOUBLE_EQ(record["transfer"]["amount"].get<double>(), 2.01);
  EXPECT_EQ(record["transfer"]["recipients"][0]["address"], chain.bob.address);
  EXPECT_EQ(record["transfer"]["recipients"][0]["amount"], 2.0);
}

TEST(Blocks, OnlyTheTipCanBeBuiltOnAndOnlyTheOldestTransferCarried) {
  FundedChain chain;
  // Made before the other block is appended, so both name the first block as their parent and have
  // index 1. Once one is in the chain, the other no longer fits.
  Block stale = empty_block_on(chain.ledger);
  append_block(chain.ledger, empty_block_on(chain.ledger));
  EXPECT_THROW(append_block(chain.ledger, stale), std::logic_error);

  chain.ledger.mempool.push_back(chain.transfer(0, 1.0));
  Block skipping = empty_block_on(chain.ledger);
  // The oldest waiting transfer has nonce 0, but this block carries one with nonce 1 that is not
  // in the mempool at all.
  skipping.transfer = chain.transfer(1, 1.0);
  EXPECT_THROW(append_block(chain.ledger, skipping), std::logic_error);
}

// Prepares one transfer in a block and one still waiting, so both places where transfers are
// stored take part in the round trip.
TEST(StoredChain, KeepsBlocksAccountsAndWaitingTransfersExactly) {
  FundedChain chain;
  Transfer first = chain.transfer(0, 0.29);  // not exactly 0.29 in binary
  chain.ledger.mempool.push_back(first);
  Block block = empty_block_on(chain.ledger, chain.bob.address);
  block.transfer = first;
  append_block(chain.ledger, block);
  chain.ledger.mempool.push_back(chain.transfer(1, 1.0));
  // A value other than zero, so that losing it on the way would show in the comparison.
  chain.ledger.pool_shares = 7;

  // Going through dump and parse puts the numbers into text and back, as storing them would.
  // Passing the JSON object straight on would not test whether amounts such as 0.29 survive being
  // written.
  Ledger loaded = ledger_from_json(json::parse(ledger_json(chain.ledger).dump()));
  EXPECT_EQ(ledger_json(loaded), ledger_json(chain.ledger));
  // The waiting transfer still verifies: its signed values came back bit for bit.
  EXPECT_EQ(canonical_json::serialize(loaded.mempool.front().payload),
            canonical_json::serialize(chain.ledger.mempool.front().payload));
  // One nonce comes from the transfer in the block and one from the waiting transfer, so both were
  // restored.
  EXPECT_EQ(view_account(loaded, chain.alice.address).nonce, 2);
}

// Each case damages one part of a valid stored chain and expects loading to throw. The chain needs
// the appended block, since the broken link and the missing member are made in blocks[1].
TEST(StoredChain, DamageIsReportedNotRepaired) {
  FundedChain chain;
  append_block(chain.ledger, empty_block_on(chain.ledger));
  const json good = ledger_json(chain.ledger);
  struct Case {
    const char* what;
    std::function<void(json&)> damage;
  };
  const Case cases[] = {
      {"another file",
       [](json& s) {
         s = json{{"hello", 1}};
       }},
      {"unknown version", [](json& s) { s["version"] = 3; }},
      {"no blocks", [](json& s) { s["blocks"] = json::array(); }},
      {"a broken link", [](json& s) { s["blocks"][1]["previous_hash"] = "00"; }},
      {"a missing member", [](json& s) { s["blocks"][1].erase("miner_address"); }},
      {"a mistyped balance",
       [](json& s) {
         // The balance is right except that it is a string. It must be refused and not converted
         // to a number.
         s["accounts"] = {{"KRDx", {{"balance_units", "5"}, {"nonce", 0}, {"blocks_mined", 0}}}};
       }},
      {"a negative nonce",
       [](json& s) {
         s["accounts"] = {{"KRDx", {{"balance_units", 5}, {"nonce", -1}, {"blocks_mined", 0}}}};
       }},
      {"a mempool that is not a list", [](json& s) { s["mempool"] = 3; }},
  };
  for (const auto& c : cases) {
    json damaged = good;
    c.damage(damaged);
    // The JSON library's own exceptions do not derive from std::runtime_error, so the loader has
    // to report missing and mistyped members as runtime errors for these cases to pass.
    EXPECT_THROW(ledger_from_json(damaged), std::runtime_error) << c.what;
  }
}

}  // namespace
