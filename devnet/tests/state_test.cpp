// What the devnet keeps across a restart, and what it refuses to start from.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "devnet_test_support.h"

using devnet_testing::find_share;
using devnet_testing::new_test_wallet;
using devnet_testing::read_text_file;
using devnet_testing::signed_transfer;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The block is mined before the transfer is sent, so the transfer is still waiting when the devnet
// stops. That puts both kinds of state, confirmed and waiting, through the same restart.
TEST(State, BalancesBlocksAndWaitingTransfersSurviveARestart) {
  Wallet alice = new_test_wallet(), bob = new_test_wallet(), miner = new_test_wallet();
  TrustedDevnet devnet(
      {"--difficulty", "20", "--block-interval", "0", "--fund", alice.address + ":5"});
  ASSERT_EQ(devnet.post("/submit_work", find_share(devnet.get("/work"), miner).body)["block_found"],
            true);
  ASSERT_EQ(
      devnet.post("/submit_transfer", signed_transfer(alice, 0, bob.address, 1.0))["accepted"],
      true);
  // Taken before the restart as the reference: the block list must come back identical, not merely
  // with the same length.
  json history = devnet.get("/transactions?limit=500");
  json status = devnet.get("/status");
  std::string ca = read_text_file(devnet.process.ca_path);
  std::string old_url = devnet.process.url;

  devnet.restart();  // SIGTERM: saves and exits 0 (checked by the fixture's stop below)
  EXPECT_EQ(read_text_file(devnet.process.ca_path), ca);  // clients keep trusting it
  EXPECT_EQ(devnet.get("/transactions?limit=500"), history);
  EXPECT_EQ(devnet.get("/status")["tip_hash"], status["tip_hash"]);
  // The plain reward of 10 without a fee, because the transfer came after this block.
  EXPECT_EQ(devnet.get("/balance/" + miner.address)["balance"], 10.0);
  json waiting = devnet.get("/balance/" + alice.address);
  EXPECT_EQ(waiting["balance"], 5.0);
  // A waiting transfer lowers only the spendable balance: 5 - 1 - 0.01 fee = 3.99. The nonce
  // already counts it, so the next transfer must use 1.
  EXPECT_DOUBLE_EQ(waiting["spendable_balance"].get<double>(), 3.99);
  EXPECT_EQ(waiting["nonce"], 1);

  // The transfer that waited across the restart still goes into the next block.
  json block = devnet_testing::make_block(devnet.process);
  EXPECT_EQ(block["transfer"]["from_address"], alice.address);
  EXPECT_EQ(devnet.get("/balance/" + bob.address)["balance"], 1.0);
  // Stopping by hand makes the exit status visible to the test; 0 means the devnet ended in good
  // order.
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
  // SIGKILL cannot be caught, so whatever the restarted devnet knows must have reached the disk
  // before the answers were sent.
  devnet.restart();
  EXPECT_EQ(devnet.get("/balance/" + miner.address)["blocks_mined"], 1);
  json waiting = devnet.get("/balance/" + alice.address);
  EXPECT_DOUBLE_EQ(waiting["spendable_balance"].get<double>(), 3.99);
  EXPECT_EQ(waiting["nonce"], 1);
}

TEST(State, NothingIsAcknowledgedThatCouldNotBeSaved) {
  Wallet alice = new_test_wallet(), bob = new_test_wallet(), miner = new_test_wallet();
  TrustedDevnet devnet(
      {"--difficulty", "20", "--block-interval", "0", "--fund", alice.address + ":5"});
  // A folder where the next save wants to create its file: the save fails, for root as well.
  const std::string blocker = devnet.process.state_dir + "/chain.json.new";
  // Made only now, with the devnet already running, so that the saves of its start are not hit by
  // it.
  fs::create_directory(blocker);
  const json transfer = signed_transfer(alice, 0, bob.address, 1.0);
  // Found once and sent twice, first while saving fails and again after the blocker is gone. The
  // second try can only succeed if the failed one left the chain as it was.
  const std::string share = find_share(devnet.get("/work"), miner).body.dump();

  // `member` is the JSON field that carries the message: the two submit routes answer with
  // "reason", the block route with "error".
  struct Case {
    const char* path;
    std::string body;
    const char* member;
  };
  const Case cases[] = {
      {"/submit_transfer", transfer.dump(), "reason"},
      {"/submit_work", share, "reason"},
      {"/devnet/block", "{}", "error"},
  };
  for (const auto& c : cases) {
    CurlAnswer answer = curl(devnet.process, c.path, c.body, true);
    EXPECT_EQ(answer.status, 503) << c.path << ": " << answer.body;
    // rfind with position 0 returns 0 exactly when the text starts with the given prefix. The rest
    // of the message is left open because it depends on the state folder.
    EXPECT_EQ(answer.json()[c.member].get<std::string>().rfind(
                  "not taken: the node cannot save its chain (cannot save the chain to", 0),
              0u)
        << answer.body;
  }
  // Undone in memory as well: nothing waits, no block was made, the nonce is still free.
  EXPECT_EQ(devnet.get("/status")["height"], 0);
  EXPECT_EQ(devnet.get("/status")["pending_transfers"], 0);
  // A transfer left behind in memory would show here as 3.99.
  EXPECT_EQ(devnet.get("/balance/" + alice.address)["spendable_balance"], 5.0);

  // The same bodies go through without a restart once the save can succeed. The share still makes
  // a block although its job was handed out before the transfer was waiting.
  fs::remove(blocker);
  EXPECT_EQ(devnet.post("/submit_transfer", transfer), (json{{"accepted", true}}));
  EXPECT_EQ(curl(devnet.process, "/submit_work", share, true).json()["block_found"], true);
  ::kill(devnet.process.pid, SIGKILL);
  devnet.restart();
  EXPECT_EQ(devnet.get("/balance/" + miner.address)["blocks_mined"], 1);
  EXPECT_EQ(devnet.get("/balance/" + alice.address)["nonce"], 1);
}

TEST(State, AFolderItDidNotCreateKeepsItsModeAndItsOtherFiles) {
  // mkdtemp replaces the X characters inside this string, so `shared` holds the real folder name
  // afterwards.
  std::string shared = (fs::temp_directory_path() / "kordan-devnet-shared-XXXXXX").string();
  ASSERT_NE(::mkdtemp(shared.data()), nullptr);
  // mkdtemp makes a folder for its owner only, so the mode of a shared folder like /tmp, writable
  // by everybody and with the sticky bit, has to be set explicitly.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::ofstream(shared + "/someone-else.txt") << "theirs";
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. If stat
  // fails, the zeroed struct gives 0, which matches none of the expected modes.
  auto mode = [](const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  };

  auto devnet = devnet_testing::start_devnet({"--block-interval", "0"}, shared);
  // The given folder already exists with a file of another owner's, so the state goes into a
  // subfolder of its own.
  EXPECT_EQ(devnet.ca_path, shared + "/kordan-devnet/ca.pem");
  ASSERT_EQ(devnet_testing::stop_devnet(devnet), 0);
  auto again = devnet_testing::start_devnet({"--block-interval", "0"}, shared);
  EXPECT_EQ(again.ca_path, shared + "/kordan-devnet/ca.pem");  // the same chain next time
  ASSERT_EQ(devnet_testing::stop_devnet(again), 0);
  EXPECT_EQ(mode(shared), 01777u);
  EXPECT_EQ(mode(shared + "/kordan-devnet"), 0700u);
  EXPECT_EQ(read_text_file(shared + "/someone-else.txt"), "theirs");

  // A folder that does not exist yet is made, owner-only, with its missing parents.
  auto fresh = devnet_testing::start_devnet({"--block-interval", "0"}, shared + "/new/state");
  EXPECT_EQ(fresh.ca_path, shared + "/new/state/ca.pem");
  ASSERT_EQ(devnet_testing::stop_devnet(fresh), 0);
  EXPECT_EQ(mode(shared + "/new"), 0700u);
  EXPECT_EQ(mode(shared + "/new/state"), 0700u);
  fs::remove_all(shared);
}

TEST(State, TheUrlAndCaLinesComeBeforeAnyBlockLine) {
  // A chain whose tip is older than the block interval gets a block the moment it starts.
  auto first = devnet_testing::start_devnet({"--block-interval", "0"});
  ASSERT_EQ(devnet_testing::stop_devnet(first), 0);
  // Longer than the 1 s interval of the second start, so a block is already due when it begins and
  // could get ahead of the opening lines.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto devnet = devnet_testing::start_devnet({"--block-interval", "1"}, first.state_dir);
  // Waits up to 100 x 50 ms = 5 s for the block line. If none comes, the check of the third line
  // fails.
  for (int i = 0;
       i < 100 && devnet_testing::devnet_stdout(devnet).find("block #") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::istringstream out(devnet_testing::devnet_stdout(devnet));
  std::string line;
  std::getline(out, line);
  EXPECT_EQ(line.rfind("url: https://127.0.0.1:", 0), 0u) << line;
  std::getline(out, line);
  EXPECT_EQ(line, "ca: " + devnet.ca_path);
  std::getline(out, line);
  EXPECT_EQ(line.rfind("block #1", 0), 0u) << line;
}

TEST(State, FundsOnlyANewChain) {
  Wallet alice = new_test_wallet();
  TrustedDevnet devnet({"--block-interval", "0", "--fund", alice.address + ":5"});
  devnet.restart();
  // Funding the chain a second time would give 10.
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

  // The array is built whole from the intact file before the loop overwrites it. The last entry is
  // valid JSON with a believable header but no chain content, so being parseable is not enough to
  // be accepted.
  const std::string damages[] = {
      read_text_file(chain).substr(0, 100),  // cut short
      "",
      json{{"format", "kordan-devnet chain"}, {"version", 1}}.dump(),
  };
  for (const auto& damaged : damages) {
    std::ofstream(chain, std::ios::trunc) << damaged;
    try {
      // A refused start surfaces as a std::runtime_error whose text includes the devnet's own
      // message, which must name the file.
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
  // Waits for the child directly to get its raw status, which the next check needs to tell a
  // normal exit from death by the signal.
  ASSERT_EQ(::waitpid(devnet.process.pid, &status, 0), devnet.process.pid);
  // The child has been reaped and the system may give its number to another process, so the old
  // pid must not stay in the record.
  devnet.process.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  json stored = json::parse(read_text_file(devnet.process.state_dir + "/chain.json"));
  // Genesis and the mined block. The file keeps balances as whole units: 10 KRDN x 10^8 =
  // 1,000,000,000.
  EXPECT_EQ(stored["blocks"].size(), 2u);
  EXPECT_EQ(stored["accounts"][miner.address]["balance_units"], 1'000'000'000);
}

}  // namespace
