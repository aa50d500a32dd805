// What the devnet keeps across a restart, and what it refuses to start from.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "devnet_test_support.h"

using devnet_testing::find_share;
using devnet_testing::new_test_wallet;
using devnet_testing::read_text_file;
using devnet_testing::signed_transfer;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

TEST(State, BalancesBlocksAndWaitingTransfersSurviveARestart) {
  Wallet alice = new_test_wallet(), bob = new_test_wallet(), miner = new_test_wallet();
  TrustedDevnet devnet(
      {"--difficulty", "20", "--block-interval", "0", "--fund", alice.address + ":5"});
  ASSERT_EQ(devnet.post("/submit_work", find_share(devnet.get("/work"), miner).body)["block_found"],
            true);
  ASSERT_EQ(
      devnet.post("/submit_transfer", signed_transfer(alice, 0, bob.address, 1.0))["accepted"],
      true);
  json history = devnet.get("/transactions?limit=500");
  json status = devnet.get("/status");
  std::string ca = read_text_file(devnet.process.ca_path);
  std::string old_url = devnet.process.url;

  devnet.restart();  // SIGTERM: saves and exits 0 (checked by the fixture's stop below)
  EXPECT_EQ(read_text_file(devnet.process.ca_path), ca);  // clients keep trusting it
  EXPECT_EQ(devnet.get("/transactions?limit=500"), history);
  EXPECT_EQ(devnet.get("/status")["tip_hash"], status["tip_hash"]);
  EXPECT_EQ(devnet.get("/balance/" + miner.address)["balance"], 10.0);
  json waiting = devnet.get("/balance/" + alice.address);
  EXPECT_EQ(waiting["balance"], 5.0);
  EXPECT_DOUBLE_EQ(waiting["spendable_balance"].get<double>(), 3.99);
  EXPECT_EQ(waiting["nonce"], 1);

  // The transfer that waited across the restart still goes into the next block.
  json block = devnet_testing::make_block(devnet.process);
  EXPECT_EQ(block["transfer"]["from_address"], alice.address);
  EXPECT_EQ(devnet.get("/balance/" + bob.address)["balance"], 1.0);
  EXPECT_EQ(devnet_testing::stop_devnet(devnet.process), 0);
}

TEST(State, WhatItAcknowledgedSurvivesBeingKilled) {
  // A client counts a share or a transfer as done once the devnet says so; a devnet killed right
  // after its answer, with no chance to save, must still hold it when it comes back.
  Wallet alice = new_test_wallet(), bob = new_test_wallet(), miner = new_test_wallet();
  TrustedDevnet devnet(
      {"--difficulty", "20", "--block-interval", "0", "--fund", alice.address + ":5"});
  ASSERT_EQ(devnet.post("/submit_work", find_share(devnet.get("/work"), miner).body)["block_found"],
            true);
  ASSERT_EQ(
      devnet.post("/submit_transfer", signed_transfer(alice, 0, bob.address, 1.0))["accepted"],
      true);
  ::kill(devnet.process.pid, SIGKILL);
  devnet.restart();
  EXPECT_EQ(devnet.get("/balance/" + miner.address)["blocks_mined"], 1);
  json waiting = devnet.get("/balance/" + alice.address);
  EXPECT_DOUBLE_EQ(waiting["spendable_balance"].get<double>(), 3.99);
  EXPECT_EQ(waiting["nonce"], 1);
}

TEST(State, FundsOnlyANewChain) {
  Wallet alice = new_test_wallet();
  TrustedDevnet devnet({"--block-interval", "0", "--fund", alice.address + ":5"});
  devnet.restart();
  EXPECT_EQ(devnet.get("/balance/" + alice.address)["balance"], 5.0);
  EXPECT_NE(devnet_testing::devnet_stderr(devnet.process).find("--fund only funds a new chain"),
            std::string::npos);
}

TEST(State, ADamagedChainIsRefusedWithAMessageAndLeftAsItIs) {
  auto devnet = devnet_testing::start_devnet({"--block-interval", "0"});
  std::string dir = devnet.state_dir;
  ASSERT_EQ(devnet_testing::stop_devnet(devnet), 0);
  std::string chain = dir + "/chain.json";
  json stored = json::parse(read_text_file(chain));

  const std::string damages[] = {
      read_text_file(chain).substr(0, 100),  // cut short
      "",
      json{{"format", "kordan-devnet chain"}, {"version", 1}}.dump(),
  };
  for (const auto& damaged : damages) {
    std::ofstream(chain, std::ios::trunc) << damaged;
    try {
      devnet_testing::start_devnet({}, dir);
      ADD_FAILURE() << "started from a damaged chain";
    } catch (const std::runtime_error& e) {
      std::string message = e.what();
      EXPECT_NE(message.find("is damaged"), std::string::npos) << message;
      EXPECT_NE(message.find(chain), std::string::npos) << message;
    }
    EXPECT_EQ(read_text_file(chain), damaged);  // never reset behind the user's back
  }
}

TEST(State, SigintSavesAndExitsCleanlyToo) {
  Wallet miner = new_test_wallet();
  TrustedDevnet devnet({"--difficulty", "20", "--block-interval", "0"});
  devnet.post("/submit_work", find_share(devnet.get("/work"), miner).body);
  ::kill(devnet.process.pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(devnet.process.pid, &status, 0), devnet.process.pid);
  devnet.process.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  json stored = json::parse(read_text_file(devnet.process.state_dir + "/chain.json"));
  EXPECT_EQ(stored["blocks"].size(), 2u);
  EXPECT_EQ(stored["accounts"][miner.address]["balance_units"], 1'000'000'000);
}

}  // namespace
