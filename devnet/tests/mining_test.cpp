// Shares judged by the real devnet over HTTPS, submitted with curl and with the project's client.
#include <gtest/gtest.h>

#include "devnet_test_support.h"
#include "wallet/keys.h"

using devnet_testing::find_share;
using devnet_testing::new_test_wallet;
using nlohmann::json;

namespace {

// A solo chain with a fixed, low difficulty, so that the tests can find real solutions quickly.
// The last test in the file shows 20000 as the starting value without this option.
const std::vector<std::string> kSolo = {"--difficulty", "20", "--block-interval", "0"};

// Returns the reason of a refused share and checks the refusal on the way. The defaults are true,
// so an answer that lacks `accepted` or `block_found` fails instead of passing as a refusal. A
// missing reason comes back as "".
std::string reason_of(const json& answer) {
  EXPECT_FALSE(answer.value("accepted", true)) << answer;
  EXPECT_FALSE(answer.value("block_found", true)) << answer;
  return answer.value("reason", "");
}

// Takes one share through the whole solo path: fetch work, solve it, submit it, submit it again,
// then compare the balance, the status and the newest block with the job it came from.
TEST(SoloShares, ARealSolutionSentWithCurlClosesTheBlockOnceAndPaysTheMiner) {
  TrustedDevnet devnet(kSolo);
  Wallet miner = new_test_wallet();
  CurlAnswer work = curl(devnet.process, "/work");
  ASSERT_EQ(work.status, 200) << work.body;
  EXPECT_FALSE(work.json().contains("pool_miner_address"));
  auto share = find_share(work.json(), miner);

  CurlAnswer first = curl(devnet.process, "/submit_work", share.body.dump());
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json(), (json{{"accepted", true}, {"block_found", true}}));

  // The first submission has already moved the tip, so this body is both a repeat and out of date.
  // The answer must name the duplicate nonce and not a stale job.
  CurlAnswer again = curl(devnet.process, "/submit_work", share.body.dump());
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_TRUE(reason_of(again.json()).starts_with("duplicate nonce")) << again.body;

  json balance = curl(devnet.process, "/balance/" + miner.address).json();
  // One block reward: the repeated submission must not have paid a second time.
  EXPECT_EQ(balance["balance"], 10.0);
  EXPECT_EQ(balance["blocks_mined"], 1);
  json status = curl(devnet.process, "/status").json();
  EXPECT_NE(status["tip_hash"], work.json()["previous_hash"]);
  json block = curl(devnet.process, "/transactions?limit=1").json().at(0);
  EXPECT_EQ(block["index"], work.json()["index"]);
  EXPECT_EQ(block["miner_address"], miner.address);
  EXPECT_EQ(block["nonce"], share.nonce);
  // The new block must join the chain correctly: its parent is the tip the job was built on, and
  // its own hash is the tip reported now.
  EXPECT_EQ(block["previous_hash"], work.json()["previous_hash"]);
  EXPECT_EQ(block["hash"], status["tip_hash"]);
}

// Each body differs from a valid share in one respect, so the reason shows which check caught it.
// All are sent for the same job, before the valid share.
TEST(SoloShares, ForgedMisaddressedAndWeakSharesAreRefusedWithTheirReason) {
  TrustedDevnet devnet(kSolo);
  Wallet miner = new_test_wallet(), other = new_test_wallet();
  json work = devnet.get("/work");
  auto good = find_share(work, miner);
  // This share is signed properly but its digest is not below the target, so only the target check
  // can refuse it.
  auto weak = find_share(work, miner, /*below_target=*/false);

  struct Case {
    const char* what;
    json body;
    const char* reason_begins;
  };
  json forged = good.body;
  // The other key signs the correct digest, so the signature is well formed and fails only because
  // it does not belong to miner_pubkey.
  forged["signature"] = sign_message_b64(other.key.get(), good.digest_hex);
  json misaddressed = good.body;
  misaddressed["miner_address"] = other.address;
  json someone_elses_key = good.body;
  someone_elses_key["miner_pubkey"] = other.public_key_hex;
  json other_nonce = good.body;
  // The signature still covers the digest of the old nonce. The devnet judges the share by the
  // digest for the nonce it was sent, and the two no longer agree.
  other_nonce["nonce"] = good.nonce + 1;
  const Case cases[] = {
      {"signature by another key", forged, "invalid signature"},
      {"another miner's address", misaddressed, "miner_address does not match miner_pubkey"},
      {"another miner's key", someone_elses_key, "miner_address does not match miner_pubkey"},
      {"signature of another nonce's digest", other_nonce, "invalid signature"},
      {"digest above the target", weak.body, "digest not below target"},
  };
  // The forged share carries the same nonce as the good one. A refused share must not mark its
  // nonce as used, or the good share at the end would be turned away as a duplicate.
  for (const auto& c : cases) {
    EXPECT_TRUE(reason_of(devnet.post("/submit_work", c.body)).starts_with(c.reason_begins))
        << c.what;
  }
  // None of them spoiled the job: the real solution still closes the block.
  EXPECT_EQ(devnet.post("/submit_work", good.body),
            (json{{"accepted", true}, {"block_found", true}}));
}

// Separates two kinds of refusal: a body that cannot be read as a submission gets status 400,
// while a readable share that fails the rules gets an ordinary answer with a reason.
TEST(SoloShares, ABodyThatIsNoSubmissionIsABadRequest) {
  TrustedDevnet devnet(kSolo);
  Wallet miner = new_test_wallet();
  auto share = find_share(devnet.get("/work"), miner);
  for (const char* missing : {"nonce", "signature", "miner_pubkey", "miner_address"}) {
    json body = share.body;
    body.erase(missing);
    CurlAnswer answer = curl(devnet.process, "/submit_work", body.dump());
    EXPECT_EQ(answer.status, 400) << missing;
    // The reason must name the member that was removed, so a general complaint is not enough.
    EXPECT_NE(answer.json()["reason"].get<std::string>().find(missing), std::string::npos)
        << answer.body;
  }
  // The type is right but a nonce cannot be negative, so it must be refused and not wrapped round
  // to a large unsigned number.
  json negative = share.body;
  negative["nonce"] = -1;
  EXPECT_EQ(curl(devnet.process, "/submit_work", negative.dump()).status, 400);
  EXPECT_EQ(curl(devnet.process, "/submit_work", "{not json").status, 400);
  // A number beyond a double is a parse failure of its own kind in the JSON library.
  EXPECT_EQ(curl(devnet.process, "/submit_work", R"({"nonce": 1e999})").status, 400);
}

TEST(SoloShares, AShareForAJobOnAnOlderTipIsStale) {
  TrustedDevnet devnet(kSolo);
  Wallet miner = new_test_wallet();
  json work = devnet.get("/work");
  auto share = find_share(work, miner);
  // Moves the tip without using the share. Its signature and digest remain correct for the old
  // job, so only the age of the job can be the reason for the refusal.
  devnet_testing::make_block(devnet.process);
  EXPECT_EQ(reason_of(devnet.post("/submit_work", share.body)), "stale job");

  // The next job builds on the new tip and is judged normally.
  json next = devnet.get("/work");
  EXPECT_EQ(next["index"], work["index"].get<int>() + 1);
  EXPECT_EQ(devnet.post("/submit_work", find_share(next, miner).body)["block_found"], true);
}

// Runs a pool that closes a block with every third accepted share, then checks the answers, the
// credit for the miner and the block reward for the pool.
TEST(PoolShares, EveryShareIsCreditedAndEveryThirdClosesABlockForThePool) {
  Wallet pool = new_test_wallet(), miner = new_test_wallet();
  TrustedDevnet devnet({"--difficulty", "20", "--block-interval", "0", "--pool", pool.address,
                        "--shares-per-block", "3"});
  json work = devnet.get("/work");
  ASSERT_EQ(work["pool_miner_address"], pool.address);

  // A share whose hashed text credits the miner instead of the pool is no share of this job.
  json solo_view = work;
  // Without the pool address, find_share hashes a text that credits the miner. The devnet hashes
  // its own text for the job and gets another digest, so the signature does not match.
  solo_view.erase("pool_miner_address");
  EXPECT_TRUE(reason_of(devnet.post("/submit_work", find_share(solo_view, miner).body))
                  .starts_with("invalid signature"));

  std::uint64_t next_nonce = 0;
  std::vector<json> answers;
  for (int i = 0; i < 3; ++i) {
    auto share = find_share(work, miner, true, next_nonce);
    // The next search starts just after the nonce found last. Starting from the same place would
    // find the same share again, and it would be refused as a duplicate.
    next_nonce = share.nonce + 1;
    answers.push_back(devnet.post("/submit_work", share.body));
  }
  // Only the third of these closes the block. That also shows the refused share above was not
  // counted, or the block would have come one share earlier.
  EXPECT_EQ(answers[0], (json{{"accepted", true}, {"block_found", false}}));
  EXPECT_EQ(answers[1], (json{{"accepted", true}, {"block_found", false}}));
  EXPECT_EQ(answers[2], (json{{"accepted", true}, {"block_found", true}}));

  // The three credits to the miner add up to 10, and the pool's address receives a separate 10 for
  // the block it closed.
  EXPECT_DOUBLE_EQ(devnet.get("/balance/" + miner.address)["balance"].get<double>(), 10.0);
  json pool_account = devnet.get("/balance/" + pool.address);
  EXPECT_EQ(pool_account["balance"], 10.0);
  EXPECT_EQ(pool_account["blocks_mined"], 1);
  EXPECT_EQ(devnet.get("/transactions?limit=1").at(0)["miner_address"], pool.address);
  // The block moved the tip: shares for the old job are stale now.
  EXPECT_EQ(reason_of(devnet.post("/submit_work", find_share(work, miner, true, next_nonce).body)),
            "stale job");
}

}  // namespace

namespace {

// Each case starts a devnet at difficulty 20000, lets it make one block without any work and reads
// the difficulty again. Only the first may change, to 20000 / 2 = 10000. The fixed case names the
// same starting value, so any difference between the two comes from the option and not from the
// number.
TEST(SoloDifficulty, FollowsTheBlockTimeUnlessFixedOrAPool) {
  // A block the devnet makes on its own stands for time without work: a retargeting chain gets
  // easier (by the bounded step, half), a fixed one and a pool's shares do not.
  const std::string pool = new_test_wallet().address;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::int64_t after_quiet_block;
  } cases[] = {
      {"retargeting solo", {"--block-interval", "0"}, 10000},
      {"fixed solo", {"--difficulty", "20000", "--block-interval", "0"}, 20000},
      {"pool", {"--block-interval", "0", "--pool", pool}, 20000},
  };
  for (const Case& c : cases) {
    TrustedDevnet devnet(c.args);
    EXPECT_EQ(devnet.get("/status").at("difficulty"), 20000) << c.what;
    devnet_testing::make_block(devnet.process);
    EXPECT_EQ(devnet.get("/status").at("difficulty"), c.after_quiet_block) << c.what;
    // The job must carry the same new difficulty as the status, since the job is what a miner
    // works from.
    EXPECT_EQ(devnet.get("/work").at("difficulty"), c.after_quiet_block) << c.what;
  }
}

}  // namespace
