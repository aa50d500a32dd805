// The dashboard's balance and history polls, transfers and Send button against the real
// kordan-devnet, which checks every signature, nonce and balance.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "devnet/testing/devnet_process.h"
#include "devnet/testing/share_solver.h"
#include "net/trust_roots.h"
#include "ui/account_tasks.h"
#include "ui/app_state.h"
#include "ui/send_action.h"

namespace {

using namespace std::chrono_literals;

// Waits up to `limit` for `done`, checking every 50 ms.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
  // Measured on the steady clock, so a change of the system time neither shortens nor stretches
  // the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Looked at only after `done` has said no, so the condition is tried at least once even with a
    // limit of zero.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The state behind a dashboard, without its window. Account tasks work on `app` in the background,
// so the readers below take account_mutex and return copies that can be compared after the lock is
// gone.
struct Dashboard {
  AppState app;
  explicit Dashboard(const devnet_testing::DevnetProcess& devnet, const Wallet& wallet) {
    app.wallet = wallet;
    app.wallet_address = wallet.address;
    app.wallet_name = "test";
    app.screen = kScreenDashboard;
    // first_node reads this box for every poll, so a test moves the dashboard to another node by
    // rewriting it.
    set_text_box(app.nodes_input, devnet.url);
  }
  // The tasks hold a pointer to `app`. A destructor's body runs before the members are destroyed,
  // so waiting here keeps `app` alive until the tasks have ended.
  ~Dashboard() { EXPECT_TRUE(wait_for_account_tasks(app, 20s)); }

  std::string status() {
    std::lock_guard lock(app.account_mutex);
    return app.send_status;
  }
  double balance() {
    std::lock_guard lock(app.account_mutex);
    return app.balance;
  }
  double spendable() {
    std::lock_guard lock(app.account_mutex);
    return app.spendable_balance;
  }
  std::string balance_error() {
    std::lock_guard lock(app.account_mutex);
    return app.balance_error;
  }
  std::vector<AppState::TxHistoryEntry> history() {
    std::lock_guard lock(app.account_mutex);
    return app.tx_history;
  }
  // One poll of each kind, to the end.
  void poll() {
    poll_balance_async(&app, first_node(app), app.wallet_address);
    poll_tx_history_async(&app, first_node(app), app.wallet_address);
    // Both busy flags must already be up when the calls above return, or this wait could end
    // before a poll began. A failed ASSERT leaves poll() only; the calling test goes on.
    ASSERT_TRUE(eventually(
        [this] { return !app.balance_poll_busy.load() && !app.history_poll_busy.load(); }));
  }
  // Presses both buttons without looking at what the first one decided, so callers judge a send by
  // its status.
  void send(const std::string& to, const std::string& amount) {
    set_text_box(app.send_to_input, to);
    set_text_box(app.send_amount_input, amount);
    send_clicked(app);
    send_confirmed(app);  // the confirmation's "Send"
  }
};

// The tests share one devnet, and balances carry over from test to test. The first test counts on
// alice still having exactly 5 and the second on carol still having 1, so a new test that spends
// from either belongs after them.
class AccountOnDevnet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The wallets come first because their addresses are part of the devnet's command line.
    alice_ = new Wallet(devnet_testing::new_test_wallet());
    carol_ = new Wallet(devnet_testing::new_test_wallet());
    devnet_ = new devnet_testing::DevnetProcess(
        devnet_testing::start_devnet({"--difficulty", "50", "--block-interval", "0", "--fund",
                                      alice_->address + ":5", "--fund", carol_->address + ":1"}));
    // The CA file's path is known only once the devnet has started. Without its certificate the
    // polls and transfers could not verify the HTTPS connection.
    trust_roots::replace_for_testing(devnet_testing::read_text_file(devnet_->ca_path));
  }
  static void TearDownTestSuite() {
    trust_roots::restore_embedded();
    delete devnet_;
    delete alice_;
    delete carol_;
  }
  static devnet_testing::DevnetProcess* devnet_;
  static Wallet* alice_;
  static Wallet* carol_;
};
devnet_testing::DevnetProcess* AccountOnDevnet::devnet_ = nullptr;
Wallet* AccountOnDevnet::alice_ = nullptr;
Wallet* AccountOnDevnet::carol_ = nullptr;

TEST_F(AccountOnDevnet, TransferGoesFromMempoolToConfirmedAndShowsInBalanceAndHistory) {
  Dashboard dashboard(*devnet_, *alice_);
  dashboard.poll();
  EXPECT_EQ(dashboard.balance_error(), "");
  EXPECT_DOUBLE_EQ(dashboard.balance(), 5.0);
  EXPECT_DOUBLE_EQ(dashboard.spendable(), 5.0);

  const Wallet bob = devnet_testing::new_test_wallet();
  dashboard.send(bob.address, "  1.5 ");
  ASSERT_TRUE(eventually([&] {
    return dashboard.status() == "accepted into mempool, waiting for confirmation...";
  })) << dashboard.status();
  // send_busy stays up through the wait for a block, and that is what stops the second Send below.
  EXPECT_TRUE(dashboard.app.send_busy.load());
  // Sent: the boxes are empty, so a second click cannot send the same again.
  EXPECT_STREQ(dashboard.app.send_to_input, "");
  EXPECT_STREQ(dashboard.app.send_amount_input, "");

  // A second Send while the first waits does nothing: no new transfer, no new status.
  dashboard.send(bob.address, "0.5");
  EXPECT_EQ(dashboard.status(), "accepted into mempool, waiting for confirmation...");

  // The transfer waits until the test makes a block itself, so the waiting state above can be
  // examined without a race.
  const nlohmann::json block = devnet_testing::make_block(*devnet_);
  const std::string confirmed =
      "CONFIRMED in block #" + std::to_string(block.at("index").get<long long>());
  ASSERT_TRUE(eventually([&] { return dashboard.status() == confirmed; })) << dashboard.status();
  // The flag may fall a moment after the status is written, hence the short extra wait.
  EXPECT_TRUE(eventually([&] { return !dashboard.app.send_busy.load(); }, 2s));

  dashboard.poll();
  // 5 - 1.5 - 0.01 leaves 3.49, which a double cannot hold exactly, so the comparison has a
  // tolerance.
  EXPECT_NEAR(dashboard.balance(), 5.0 - 1.5 - 0.01, 1e-9);
  const auto rows = dashboard.history();
  ASSERT_EQ(rows.size(), 1u);  // the second Send never went out
  EXPECT_EQ(rows[0].label, "Sent");
  EXPECT_EQ(rows[0].detail, "to " + bob.address.substr(0, 14) + "...");
  EXPECT_NEAR(rows[0].amount, -1.51, 1e-9);  // the node's transfer amount counts the fee in
  EXPECT_DOUBLE_EQ(rows[0].timestamp, block.at("timestamp").get<double>());

  // The recipient's dashboard sees it arrive.
  Dashboard bobs(*devnet_, bob);
  bobs.poll();
  EXPECT_DOUBLE_EQ(bobs.balance(), 1.5);
  ASSERT_EQ(bobs.history().size(), 1u);
  EXPECT_EQ(bobs.history()[0].label, "Received");
  EXPECT_EQ(bobs.history()[0].detail, "from " + alice_->address.substr(0, 14) + "...");
}

TEST_F(AccountOnDevnet, SpendableCheckIsStrictAndTheFeeCounts) {
  Dashboard dashboard(*devnet_, *carol_);
  // 0.995 alone would fit into the 1.0 available; with the 0.01 fee it is 1.005 and must be
  // refused.
  dashboard.send(alice_->address, "0.995");
  // The balance is checked after the confirmation, in the background task, so the test waits for
  // the task to end before it reads the verdict.
  ASSERT_TRUE(eventually([&] { return !dashboard.app.send_busy.load(); }));
  EXPECT_EQ(dashboard.status(), "insufficient spendable balance");

  dashboard.send(alice_->address, "0.99");  // 0.99 + 0.01 fee is exactly the 1.0 spendable
  ASSERT_TRUE(eventually([&] {
    return dashboard.status() == "accepted into mempool, waiting for confirmation...";
  })) << dashboard.status();
  devnet_testing::make_block(*devnet_);
  // rfind with position 0 is a "starts with" test; the block's number does not matter here.
  ASSERT_TRUE(eventually([&] { return dashboard.status().rfind("CONFIRMED in block #", 0) == 0; }))
      << dashboard.status();
  dashboard.poll();
  EXPECT_NEAR(dashboard.balance(), 0.0, 1e-9);
}

TEST_F(AccountOnDevnet, UnreachableNodeShowsTheTransportMessageAndKeepsTheLastValues) {
  Dashboard dashboard(*devnet_, *alice_);
  dashboard.poll();
  const double balance = dashboard.balance();
  const auto history = dashboard.history();
  // With a balance of zero, values that were kept could not be told from values that were reset.
  ASSERT_GT(balance, 0.0);

  // Port 1 on the loopback address stands for a node that refuses the connection, so both polls
  // fail.
  set_text_box(dashboard.app.nodes_input, "https://127.0.0.1:1");
  dashboard.poll();
  EXPECT_EQ(dashboard.balance_error().rfind("HTTP request failed: ", 0), 0u)
      << dashboard.balance_error();
  EXPECT_EQ(dashboard.balance(), balance);
  EXPECT_EQ(dashboard.history(), history);

  // The next poll that reaches the node clears the message.
  set_text_box(dashboard.app.nodes_input, devnet_->url);
  dashboard.poll();
  EXPECT_EQ(dashboard.balance_error(), "");
}

TEST_F(AccountOnDevnet, SendToALocalWalletNameGoesToThatWalletsAddress) {
  char pattern[] = "/tmp/kordan_ui_wallets_XXXXXX";
  // mkdtemp writes the final name into its argument, so the pattern has to be a writable array.
  const std::string folder = mkdtemp(pattern);
  const Wallet dave = create_wallet(folder, "dave", "dave's password");

  Dashboard dashboard(*devnet_, *alice_);
  // The name "dave" is looked up in this folder, so it must be set before the send.
  dashboard.app.wallet_dir = folder;
  dashboard.send("dave", "0.25");
  ASSERT_TRUE(eventually([&] {
    return dashboard.status() == "accepted into mempool, waiting for confirmation...";
  })) << dashboard.status();
  devnet_testing::make_block(*devnet_);
  ASSERT_TRUE(eventually([&] { return dashboard.status().rfind("CONFIRMED", 0) == 0; }));

  Dashboard daves(*devnet_, dave);
  daves.poll();
  EXPECT_DOUBLE_EQ(daves.balance(), 0.25);
  std::filesystem::remove_all(folder);
}

TEST_F(AccountOnDevnet, ShutdownEndsATransferWaitingForItsConfirmation) {
  Dashboard dashboard(*devnet_, *alice_);
  dashboard.send(carol_->address, "0.1");
  ASSERT_TRUE(eventually([&] {
    return dashboard.status() == "accepted into mempool, waiting for confirmation...";
  })) << dashboard.status();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_for_account_tasks(dashboard.app, 10s));
  // Well under the 10 s allowed above: the task is told to end and does not sit out the limit. The
  // status must stay as it was, because the transfer is still in the mempool.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 6s);
  EXPECT_EQ(dashboard.status(), "accepted into mempool, waiting for confirmation...");
  devnet_testing::make_block(*devnet_);  // leave no transfer waiting for the other tests
}

}  // namespace
