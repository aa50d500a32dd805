// Transfers through the real devnet: accepted, waiting, confirmed in a block, or refused.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "devnet_test_support.h"

using devnet_testing::find_share;
using devnet_testing::new_test_wallet;
using devnet_testing::signed_transfer;
using nlohmann::json;

namespace {

// The first block record in the list that carries a transfer from `from` with `nonce`, or null.
json find_transfer(const json& blocks, const std::string& from, std::int64_t nonce) {
  // The history lists newest blocks first, so with several matches the newest one is returned.
  for (const auto& block : blocks) {
    // `block` is const, so a missing key would not be inserted but is undefined behaviour: each
    // record needs a "transfer" member, even if it is null. is_object() has to come first below,
    // because looking up a name in a null value throws.
    const json& transfer = block["transfer"];
    if (transfer.is_object() && transfer["from_address"] == from && transfer["nonce"] == nonce)
      return block;
  }
  // Becomes a JSON null, which callers test with is_null().
  return nullptr;
}

TEST(Transfers, AnAcceptedTransferWaitsThenAQuietDevnetConfirmsItInABlock) {
  Wallet alice = new_test_wallet(), bob = new_test_wallet();
  // The quiet block comes 3 s after the last one: long enough for the waiting state to be seen
  // right after the transfer even in a slow sanitizer build (with 1 s a block had already taken
  // it there), well inside the 10 s the confirmation check waits.
  TrustedDevnet devnet(
      {"--difficulty", "20", "--block-interval", "3", "--fund", alice.address + ":5"});
  json before = devnet.get("/balance/" + alice.address);
  // The whole object is compared, so an added or missing member fails as well as a wrong value.
  EXPECT_EQ(before, (json{{"address", alice.address},
                          {"balance", 5.0},
                          {"spendable_balance", 5.0},
                          {"nonce", 0},
                          {"blocks_mined", 0},
                          {"token", "KRDN"}}));

  EXPECT_EQ(devnet.post("/submit_transfer", signed_transfer(alice, 0, bob.address, 1.5)),
            (json{{"accepted", true}}));
  json waiting = devnet.get("/balance/" + alice.address);
  EXPECT_EQ(waiting["balance"], 5.0);
  // 5 - 1.5 - 0.01 fee = 3.49, while the balance itself moves only when a block takes the
  // transfer. The nonce shown is the one the next transfer must use.
  EXPECT_DOUBLE_EQ(waiting["spendable_balance"].get<double>(), 3.49);
  EXPECT_EQ(waiting["nonce"], 1);

  // The wallet's confirmation check: poll the last 500 blocks for the sender and nonce.
  json confirmed;
  // A default json is null, so the loop starts, and it ends at the first match or after 50 x 200
  // ms = 10 s.
  for (int i = 0; i < 50 && confirmed.is_null(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    confirmed = find_transfer(devnet.get("/transactions?limit=500"), alice.address, 0);
  }
  ASSERT_FALSE(confirmed.is_null()) << "not confirmed within 10 s";
  // Index 0 is genesis. The exact index is left open, since a quiet block may come before the
  // transfer is sent.
  EXPECT_GE(confirmed["index"].get<int>(), 1);
  EXPECT_EQ(confirmed["transfer"]["recipients"],
            (json::array({{{"address", bob.address}, {"amount", 1.5}}})));
  // The transfer's own amount is the total taken from the sender, 1.5 + 0.01 fee; the recipients
  // list holds what was paid out.
  EXPECT_DOUBLE_EQ(confirmed["transfer"]["amount"].get<double>(), 1.51);

  json after = devnet.get("/balance/" + alice.address);
  EXPECT_DOUBLE_EQ(after["balance"].get<double>(), 3.49);
  EXPECT_DOUBLE_EQ(after["spendable_balance"].get<double>(), 3.49);
  EXPECT_EQ(after["nonce"], 1);
  EXPECT_EQ(devnet.get("/balance/" + bob.address)["balance"], 1.5);
  // Both parties see the block in their own history.
  EXPECT_EQ(find_transfer(devnet.get("/transactions?address=" + bob.address + "&limit=25"),
                          alice.address, 0),
            confirmed);
}

TEST(Transfers, AMinedBlockCarriesTheWaitingTransferAndItsFee) {
  Wallet alice = new_test_wallet(), bob = new_test_wallet(), miner = new_test_wallet();
  TrustedDevnet devnet(
      {"--difficulty", "20", "--block-interval", "0", "--fund", alice.address + ":5"});
  json body = signed_transfer(alice, 0, bob.address, 2.0);
  CurlAnswer sent = curl(devnet.process, "/submit_transfer", body.dump());
  ASSERT_EQ(sent.status, 200);
  EXPECT_EQ(sent.json(), (json{{"accepted", true}}));

  // Fetched after the transfer was accepted, because the job carries the hash of the transfer
  // waiting at that moment.
  json work = devnet.get("/work");
  EXPECT_NE(work["transfer_hash"], std::string(64, '0'));  // the job commits to the transfer
  EXPECT_EQ(devnet.post("/submit_work", find_share(work, miner).body)["block_found"], true);

  json block = find_transfer(devnet.get("/transactions?address=" + miner.address + "&limit=25"),
                             alice.address, 0);
  ASSERT_FALSE(block.is_null());
  EXPECT_EQ(block["miner_address"], miner.address);
  // The reward of 10 and the fee of 0.01 both go to the miner.
  EXPECT_DOUBLE_EQ(block["reward"].get<double>(), 10.01);
  EXPECT_DOUBLE_EQ(devnet.get("/balance/" + miner.address)["balance"].get<double>(), 10.01);
  EXPECT_EQ(devnet.get("/work")["transfer_hash"], std::string(64, '0'));  // nothing waits any more
}

TEST(Transfers, BadSignatureWrongNonceAndTooLittleBalanceAreRefusedAndChangeNothing) {
  Wallet alice = new_test_wallet(), bob = new_test_wallet();
  TrustedDevnet devnet({"--block-interval", "0", "--fund", alice.address + ":5"});

  // Signed for 1.0 and then raised to 4.0. With the fee that is 4.01, still within the balance of
  // 5, so only the signature can be the reason.
  json tampered = signed_transfer(alice, 0, bob.address, 1.0);
  tampered["recipients"][0]["amount"] = 4.0;
  // Bob's signature comes with his own public key, so the refusal has to come from comparing the
  // address with the key.
  json by_bob = signed_transfer(bob, 0, bob.address, 1.0);
  by_bob["from_address"] = alice.address;
  struct Case {
    const char* what;
    json body;
    std::string reason;
  };
  // Each row breaks one rule and must get exactly that reason. For the balance row, 4.995 + 0.01
  // fee = 5.005, just over the 5 that was funded.
  const Case cases[] = {
      {"amount changed after signing", tampered, "invalid signature"},
      {"signed by another key", by_bob, "from_address does not match sender_pubkey"},
      {"nonce ahead of the account", signed_transfer(alice, 1, bob.address, 1.0),
       "wrong nonce: expected 0, got 1"},
      {"more than the balance", signed_transfer(alice, 0, bob.address, 4.995),
       "insufficient spendable balance"},
      {"nothing sent", signed_transfer(alice, 0, bob.address, 0.0),
       "amounts must be finite and positive"},
      {"a fee below the minimum", signed_transfer(alice, 0, bob.address, 1.0, 0.001),
       "fee must be at least 0.01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(devnet.post("/submit_transfer", c.body),
              (json{{"accepted", false}, {"reason", c.reason}}))
        << c.what;
  }
  // The same refusal reaches curl.
  CurlAnswer answer = curl(devnet.process, "/submit_transfer", tampered.dump());
  // A well-formed transfer that breaks a rule is still answered with 200 and a reason; status 400
  // is kept for requests that cannot be read as a transfer, as below.
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json()["reason"], "invalid signature");

  json account = devnet.get("/balance/" + alice.address);
  EXPECT_EQ(account["spendable_balance"], 5.0);
  EXPECT_EQ(account["nonce"], 0);
  EXPECT_EQ(devnet.get("/status")["pending_transfers"], 0);

  json incomplete = signed_transfer(alice, 0, bob.address, 1.0);
  incomplete.erase("signature");
  EXPECT_EQ(curl(devnet.process, "/submit_transfer", incomplete.dump()).status, 400);
  // 1e400 is beyond the range of a double, so no fee can be read from it.
  EXPECT_EQ(curl(devnet.process, "/submit_transfer", R"({"fee": 1e400})").status, 400);
}

TEST(Transfers, AmountsAreExactToTheUnitAndRefusedBeyondIt) {
  Wallet alice = new_test_wallet(), bob = new_test_wallet();
  TrustedDevnet devnet({"--block-interval", "0", "--fund", alice.address + ":1"});
  // In binary floating point 1 - (0.1 + 0.01) is 0.8899999999999999; in units it is 0.89.
  ASSERT_EQ(
      devnet.post("/submit_transfer", signed_transfer(alice, 0, bob.address, 0.1))["accepted"],
      true);
  EXPECT_EQ(devnet.get("/balance/" + alice.address)["spendable_balance"], 0.89);
  // 0.29 x 10^8 is 28999999.999999996 in binary: still 29,000,000 units, taken.
  ASSERT_EQ(
      devnet.post("/submit_transfer", signed_transfer(alice, 1, bob.address, 0.29))["accepted"],
      true);
  // 0.89 - 0.29 - 0.01 fee = 0.59. These are exact comparisons on purpose: a balance kept in
  // floating point could miss by the last digit.
  EXPECT_EQ(devnet.get("/balance/" + alice.address)["spendable_balance"], 0.59);
  // Two blocks for two waiting transfers, as a block carries one.
  devnet_testing::make_block(devnet.process);
  devnet_testing::make_block(devnet.process);
  EXPECT_EQ(devnet.get("/balance/" + alice.address)["balance"], 0.59);
  EXPECT_EQ(devnet.get("/balance/" + bob.address)["balance"], 0.39);

  struct Case {
    const char* what;
    json body;
  };
  // Nonce 2 is the right one here, so the amounts alone are at fault. 0.000000001 KRDN is a tenth
  // of a unit, and 1e11 is ten times the largest amount.
  const Case cases[] = {
      {"a ninth decimal", signed_transfer(alice, 2, bob.address, 0.000000001)},
      {"a fee with a ninth decimal", signed_transfer(alice, 2, bob.address, 0.1, 0.010000001)},
      {"beyond ten billion KRDN", signed_transfer(alice, 2, bob.address, 1e11)},
  };
  for (const auto& c : cases) {
    CurlAnswer answer = curl(devnet.process, "/submit_transfer", c.body.dump());
    EXPECT_EQ(answer.status, 400) << c.what << ": " << answer.body;
  }
  // Still 2: the refused transfers used up no nonce.
  EXPECT_EQ(devnet.get("/balance/" + alice.address)["nonce"], 2);
}

TEST(Transfers, OneTransferPaysAtMostAHundredRecipients) {
  Wallet alice = new_test_wallet();
  TrustedDevnet devnet({"--block-interval", "0", "--fund", alice.address + ":5"});
  std::vector<canonical_json::Recipient> recipients;
  // One unit for each new address, 101 units in all, which the balance easily covers. Only the
  // number of recipients can be refused.
  for (int i = 0; i < 101; ++i) recipients.push_back({new_test_wallet().address, 0.00000001});
  CurlAnswer too_many = curl(devnet.process, "/submit_transfer",
                             devnet_testing::signed_transfer(alice, 0, recipients).dump());
  EXPECT_EQ(too_many.status, 400);
  EXPECT_EQ(too_many.json()["reason"],
            "malformed transfer: a transfer pays at most 100 recipients");
  // With 100 left the transfer is signed again, because the signature covers the recipients. Nonce
  // 0 is still free after the refusal.
  recipients.pop_back();
  EXPECT_EQ(devnet.post("/submit_transfer", devnet_testing::signed_transfer(alice, 0, recipients)),
            (json{{"accepted", true}}));
}

TEST(History, ListsTheBlocksOfAnAddressNewestFirstUpToTheLimit) {
  Wallet alice = new_test_wallet(), bob = new_test_wallet(), carol = new_test_wallet();
  TrustedDevnet devnet({"--block-interval", "0", "--fund", alice.address + ":5"});
  // Builds a known chain: block 1 pays bob, block 2 carries no transfer and block 3 pays carol.
  // Making a block after each transfer fixes which index it gets.
  devnet.post("/submit_transfer", signed_transfer(alice, 0, bob.address, 1.0));
  devnet_testing::make_block(devnet.process);
  devnet_testing::make_block(devnet.process);
  devnet.post("/submit_transfer", signed_transfer(alice, 1, carol.address, 1.0));
  devnet_testing::make_block(devnet.process);

  auto indexes = [](const json& blocks) {
    std::vector<int> result;
    for (const auto& block : blocks) result.push_back(block["index"]);
    return result;
  };
  // Block 2 does not involve alice and is left out, and so is genesis, although she was funded
  // there.
  EXPECT_EQ(indexes(devnet.get("/transactions?address=" + alice.address + "&limit=25")),
            (std::vector<int>{3, 1}));
  EXPECT_EQ(indexes(devnet.get("/transactions?address=" + bob.address + "&limit=25")),
            (std::vector<int>{1}));
  // The limit keeps the newest block and drops the older one.
  EXPECT_EQ(indexes(devnet.get("/transactions?address=" + alice.address + "&limit=1")),
            (std::vector<int>{3}));
  // Without an address the list holds all blocks down to genesis.
  EXPECT_EQ(indexes(devnet.get("/transactions?limit=500")), (std::vector<int>{3, 2, 1, 0}));
  // A well-formed address that no block mentions gives an empty list, not an error.
  EXPECT_EQ(devnet.get("/transactions?address=" + new_test_wallet().address + "&limit=25"),
            json::array());

  // Limits just outside the accepted range, one that is no number, and a malformed address are
  // refused instead of being adjusted.
  for (const char* query : {"?limit=0", "?limit=1001", "?limit=ten", "?address=KRDxyz&limit=5"}) {
    EXPECT_EQ(curl(devnet.process, std::string("/transactions") + query).status, 400) << query;
  }
  // The right length with a lower-case prefix: the prefix is case-sensitive.
  EXPECT_EQ(curl(devnet.process, "/balance/krd" + std::string(40, '0')).status, 400);
}

}  // namespace
