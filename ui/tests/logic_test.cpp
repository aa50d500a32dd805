// The dashboard's state and decisions that need no window: node box, wallet list, create form,
// poll cadence, the Send button's input checks, the feed's characters and colours.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/account_tasks.h"
#include "ui/app_state.h"
#include "ui/feed.h"
#include "ui/send_action.h"
#include "ui/mining_action.h"
#include "ui/wallet_forms.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/kordan_ui_test_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  void touch(const std::string& name, const std::string& content = "") const {
    std::ofstream(path / name) << content;
  }
};

// Sets an environment variable for one scope; restores it afterwards.
struct EnvVar {
  std::string name;
  std::optional<std::string> saved;
  EnvVar(std::string variable, const char* value) : name(std::move(variable)) {
    if (const char* old = std::getenv(name.c_str())) saved = old;
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
  ~EnvVar() {
    if (saved)
      setenv(name.c_str(), saved->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

std::string send_status_of(AppState& app) {
  std::lock_guard lock(app.account_mutex);
  return app.send_status;
}

TEST(FirstNode, TakesTheFirstEntryButNeverAPool) {
  struct Case {
    const char* box;
    std::string expected;
  };
  AppState app;
  app.node_defaults = NodeDefaults{{"https://default1", "https://default2"}, "https://pool.x"};
  const std::vector<Case> cases = {
      {"https://a,https://b", "https://a"},
      {"https://a", "https://a"},
      {"https://pool.example,https://b", "https://default1"},
      {"https://mypool.example", "https://default1"},   // "pool." anywhere in it
      {"https://a,https://pool.example", "https://a"},  // only the first entry counts
      {"https://poolside.example", "https://poolside.example"},
      {"https://x.Pool.example", "https://x.Pool.example"},  // case-sensitive
      {"  https://a  ,https://b", "  https://a  "},
      {",https://b", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    set_text_box(app.nodes_input, c.box);
    EXPECT_EQ(first_node(app), c.expected) << "box: '" << c.box << "'";
  }
}

TEST(NodeBox, SplitsAtCommasDroppingEmptyPiecesAndKeepingBlanks) {
  EXPECT_EQ(split_node_list(",,https://a,,https://b,"),
            (std::vector<std::string>{"https://a", "https://b"}));
  EXPECT_EQ(split_node_list(" https://a"), (std::vector<std::string>{" https://a"}));
  EXPECT_TRUE(split_node_list("").empty());
  EXPECT_TRUE(split_node_list(",,,").empty());
  EXPECT_EQ(join_node_list({"https://a", "https://b", "https://c"}),
            "https://a,https://b,https://c");
}

TEST(NodeBox, EnvironmentListReplacesTheBuildDefaults) {
  const NodeDefaults built = build_node_defaults();
  ASSERT_EQ(built.nodes.size(), 3u);
  EXPECT_NE(built.pool.find("pool."), std::string::npos);  // so first_node never picks it

  EXPECT_EQ(node_defaults_from(nullptr).nodes, built.nodes);
  EXPECT_EQ(node_defaults_from("").nodes, built.nodes);
  EXPECT_EQ(node_defaults_from(",,").nodes, built.nodes);
  const NodeDefaults devnet = node_defaults_from("https://127.0.0.1:4444");
  EXPECT_EQ(devnet.nodes, std::vector<std::string>{"https://127.0.0.1:4444"});
  EXPECT_EQ(devnet.pool, built.pool);

  AppState app;
  prepare_app_state(app, devnet);
  EXPECT_STREQ(app.nodes_input, "https://127.0.0.1:4444");
  EXPECT_EQ(first_node(app), "https://127.0.0.1:4444");
}

TEST(TextBox, IsCutToItsSizeAndAlwaysTerminated) {
  char box[8];
  std::memset(box, 'x', sizeof box);
  set_text_box(box, "abc");
  EXPECT_STREQ(box, "abc");
  EXPECT_EQ(box[7], '\0');
  set_text_box(box, "0123456789");
  EXPECT_STREQ(box, "0123456");

  AppState app;
  const std::string long_home(700, 'h');
  EnvVar home("HOME", long_home.c_str());
  prepare_app_state(app, build_node_defaults());
  EXPECT_EQ(app.wallet_dir, long_home + "/.kordanchain");  // kept whole
  EXPECT_EQ(std::string(app.wallet_dir_input), app.wallet_dir.substr(0, 511));
}

TEST(WalletDir, ComesFromHomeThenUserProfileThenTheWorkingFolder) {
  {
    EnvVar home("HOME", "/home/ada");
    EnvVar profile("USERPROFILE", "/profiles/ada");
    EXPECT_EQ(default_wallet_dir(), "/home/ada/.kordanchain");
  }
  {
    EnvVar home("HOME", "");
    EnvVar profile("USERPROFILE", "/profiles/ada");
    EXPECT_EQ(default_wallet_dir(), "/profiles/ada/.kordanchain");
  }
  {
    EnvVar home("HOME", nullptr);
    EnvVar profile("USERPROFILE", nullptr);
    EXPECT_EQ(default_wallet_dir(), "./.kordanchain");
  }
}

TEST(WalletList, NamesOfWalletFilesSortedByByte) {
  TempDir dir;
  for (const char* name :
       {"wallet_b.json", "wallet_A.json", "wallet_a.json", "notes.txt", "wallet_c.JSON"})
    dir.touch(name);
  fs::create_directory(dir.path / "wallet_dir.json");  // any kind of entry counts
  AppState app;
  app.wallet_dir = dir.path.string();
  app.wallet_names = {"stale"};
  app.refresh_wallet_list();
  EXPECT_EQ(app.wallet_names, (std::vector<std::string>{"A", "a", "b", "dir"}));

  app.wallet_dir = (dir.path / "missing").string();
  app.refresh_wallet_list();
  EXPECT_TRUE(app.wallet_names.empty());
}

TEST(CreateForm, ChecksInOrder) {
  struct Case {
    std::string name, password, confirm, expected;
  };
  const std::string kShort = "Use a password with at least 8 characters.";
  const std::string kDiffer = "Passwords don't match.";
  const std::vector<Case> cases = {
      {"", "", "", "Name can't be empty."},
      {"", "longenough", "different!", "Name can't be empty."},
      {"a", "", "", kShort},
      {"a", "seven77", "seven77", kShort},
      {"a", "0123456789", "012345678", kDiffer},  // lengths differ: before the empty check
      {"a", "", "x", kDiffer},
      {"a", "abcdefgh", "abcdefgX", kDiffer},
      {"a", "abcdefg", "abcdefX", kDiffer},  // a mismatch outranks a short password
      {"a", "abcdefgh", "abcdefgh", ""},
      {" spaced ", "abcdefgh", "abcdefgh", ""},  // names are taken as typed
  };
  for (const Case& c : cases)
    EXPECT_EQ(create_form_problem(c.name, c.password, c.confirm), c.expected)
        << c.name << " / " << c.password << " / " << c.confirm;
}

TEST(CreateForm, SuccessOpensTheDashboardAndWipesBothPasswords) {
  TempDir dir;
  AppState app;
  app.wallet_dir = (dir.path / "wallets").string();
  app.screen = kScreenCreateWallet;
  set_text_box(app.new_wallet_name_input, "alice");
  set_text_box(app.password_input, "correct horse");
  set_text_box(app.confirm_input, "correct horse");
  create_wallet_from_form(app);
  EXPECT_EQ(app.wallet_message, "");
  EXPECT_EQ(app.screen, kScreenDashboard);
  EXPECT_EQ(app.wallet_name, "alice");
  EXPECT_EQ(app.wallet_address, app.wallet.address);
  EXPECT_EQ(app.wallet_address.size(), 43u);
  EXPECT_STREQ(app.new_wallet_name_input, "alice");
  for (char c : app.password_input) ASSERT_EQ(c, '\0');
  for (char c : app.confirm_input) ASSERT_EQ(c, '\0');

  // A second wallet of the same name is refused by the wallet files; the form stays.
  AppState again;
  again.wallet_dir = app.wallet_dir;
  again.screen = kScreenCreateWallet;
  set_text_box(again.new_wallet_name_input, "alice");
  set_text_box(again.password_input, "another one");
  set_text_box(again.confirm_input, "another one");
  create_wallet_from_form(again);
  EXPECT_NE(again.wallet_message.find("already exists"), std::string::npos) << again.wallet_message;
  EXPECT_EQ(again.screen, kScreenCreateWallet);
  EXPECT_STREQ(again.password_input, "another one");

  // Unlocking: a wrong password keeps the box, the right one wipes it.
  AppState unlock;
  unlock.wallet_dir = app.wallet_dir;
  unlock.refresh_wallet_list();
  unlock.selected_wallet = 0;
  set_text_box(unlock.password_input, "wrong password");
  unlock_selected_wallet(unlock);
  EXPECT_EQ(unlock.wallet_message, "Incorrect password.");
  EXPECT_EQ(unlock.screen, kScreenChooseWallet);
  EXPECT_STREQ(unlock.password_input, "wrong password");
  set_text_box(unlock.password_input, "correct horse");
  unlock_selected_wallet(unlock);
  EXPECT_EQ(unlock.wallet_message, "");
  EXPECT_EQ(unlock.screen, kScreenDashboard);
  EXPECT_EQ(unlock.wallet_address, app.wallet_address);
  for (char c : unlock.password_input) ASSERT_EQ(c, '\0');
}

// The box has no upper bound of its own; a count the system cannot give used to throw out of the
// frame and end the program.
TEST(StartMining, TheThreadCountIsHeldToWhatTheMachineCanUse) {
  AppState app;
  set_text_box(app.nodes_input, "https://127.0.0.1:9");
  struct Case {
    int typed;
    int used;
  };
  const Case cases[] = {{1000000, max_mining_threads()}, {0, 1}, {-5, 1}, {2, 2}};
  for (const Case& c : cases) {
    app.mining_threads = c.typed;
    start_mining_clicked(app);
    EXPECT_EQ(app.mining_threads, c.used) << c.typed;
    EXPECT_EQ(app.mining_start_error, "") << c.typed;
    EXPECT_EQ(static_cast<int>(app.engine.workers.size()), c.used) << c.typed;
    app.engine.stop();
  }
  EXPECT_EQ(max_mining_threads() % 4, 0);
  EXPECT_GE(max_mining_threads(), 4);
}

// Four threads on a two-core machine left the desktop a third of its frames: the default takes
// the hardware threads there are, and never more than four.
TEST(StartMining, TheDefaultThreadCountIsTheHardwareThreadsUpToFour) {
  const unsigned hardware = std::thread::hardware_concurrency();
  const int expected = hardware == 0 ? 1 : static_cast<int>(std::min(hardware, 4u));
  EXPECT_EQ(AppState{}.mining_threads, expected);
  EXPECT_EQ(default_mining_threads(), expected);
}

TEST(PollCadence, FirstFrameStartsAndTheNextComesFiveSecondsAfterTheEnd) {
  std::atomic<bool> busy{false};
  double timer = 999.0;
  EXPECT_TRUE(poll_is_due(timer, busy, 0.016));
  EXPECT_EQ(timer, 0.0);

  busy = true;  // the poll runs: the timer stands still however many frames pass
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(poll_is_due(timer, busy, 0.25));
  EXPECT_EQ(timer, 0.0);

  busy = false;
  int frames = 0;
  while (!poll_is_due(timer, busy, 0.25)) ++frames;
  EXPECT_EQ(frames, 19);  // 19 × 0.25 = 4.75 s added; the 20th frame reaches 5 s
}

TEST(PollCadence, FirstDashboardFrameStartsBothPolls) {
  AppState app;
  set_text_box(app.nodes_input, "https://127.0.0.1:1");  // nothing listens there
  app.wallet_address = "KRD" + std::string(40, 'a');
  schedule_account_polls(app, 0.016);
  EXPECT_TRUE(app.balance_poll_busy.load() || app.balance_poll_timer == 0.0);
  EXPECT_EQ(app.balance_poll_timer, 0.0);
  EXPECT_EQ(app.history_poll_timer, 0.0);
  ASSERT_TRUE(wait_for_account_tasks(app, std::chrono::seconds(15)));
  std::lock_guard lock(app.account_mutex);
  EXPECT_EQ(app.balance_error.rfind("HTTP request failed: ", 0), 0u) << app.balance_error;
}

TEST(SendButton, RefusesAmountsThatAreNotPositiveNumbersBeforeAnythingIsSent) {
  struct Case {
    const char* amount;
    std::string status;
  };
  const std::string kNotPositive = "invalid amount: must be a finite number above zero";
  const std::vector<Case> cases = {
      {"abc", "invalid amount: stod"},
      {"", "invalid amount: stod"},
      {"1e999", "invalid amount: stod"},
      {"0", kNotPositive},
      {"-1", kNotPositive},
      {"nan", kNotPositive},
      {"inf", kNotPositive},
  };
  for (const Case& c : cases) {
    AppState app;
    set_text_box(app.send_amount_input, c.amount);
    set_text_box(app.send_to_input, "KRD" + std::string(40, 'b'));
    send_clicked(app);
    EXPECT_EQ(send_status_of(app), c.status) << "amount '" << c.amount << "'";
    EXPECT_FALSE(app.send_busy.load());
  }
}

TEST(SendButton, LocalWalletNamesAreReadOnlyInsideTheWalletFolder) {
  TempDir dir;
  dir.touch("wallet_broken.json", "{not json");
  fs::create_directory(dir.path / "wallets");
  dir.touch("wallet_outside.json", R"({"address": 5})");  // would fail if it were ever read
  AppState app;
  app.wallet_dir = (dir.path / "wallets").string();
  std::ofstream(dir.path / "wallets" / "wallet_broken.json") << "{not json";
  set_text_box(app.send_amount_input, "1");

  set_text_box(app.send_to_input, "broken");
  send_clicked(app);
  EXPECT_EQ(send_status_of(app).rfind("invalid amount: [json.exception.parse_error", 0), 0u)
      << send_status_of(app);
  EXPECT_FALSE(app.send_busy.load());

  // "../wallet_outside" is no wallet name: the text goes to the node as it stands. The node here
  // is unreachable, so the transfer fails on the balance read, not on the file.
  set_text_box(app.nodes_input, "https://127.0.0.1:1");
  set_text_box(app.send_to_input, "../outside");
  app.wallet.address = "KRD" + std::string(40, 'c');
  send_clicked(app);
  EXPECT_TRUE(app.send_busy.load());
  for (int i = 0; i < 300 && app.send_busy.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(send_status_of(app).rfind("send failed: HTTP request failed: ", 0), 0u)
      << send_status_of(app);
}

TEST(Feed, CharactersComeFromSplitMix64OfTheMixedKey) {
  // The first outputs of SplitMix64 seeded with 0 (a published reference sequence).
  EXPECT_EQ(splitmix64(0), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(splitmix64(0x9E3779B97F4A7C15ull), 0x6E789E6AA1B965F4ull);

  EXPECT_EQ(kFeedCharset.size(), 49u);
  EXPECT_EQ(kFeedCharset[47], '\\');
  // attempts ^ tick ^ column·1000003 ^ j·97 is the key: equal keys give equal characters.
  EXPECT_EQ(feed_character(0, 0, 0, 0), kFeedCharset[0xE220A8397B1DCDAFull % 49]);
  EXPECT_EQ(feed_character(5, 3, 0, 0), feed_character(6, 0, 0, 0));
  EXPECT_EQ(feed_character(97, 0, 0, 0), feed_character(0, 0, 0, 1));
  EXPECT_EQ(feed_character(1000003, 0, 0, 0), feed_character(0, 0, 1, 0));
  // Over many keys every character of the set turns up.
  std::string seen;
  for (std::uint64_t a = 0; a < 2000; ++a) {
    const char c = feed_character(a, 7, 3, 2);
    if (seen.find(c) == std::string::npos) seen += c;
  }
  EXPECT_EQ(seen.size(), 49u);
}

TEST(Feed, HeadIsPaleAndTheTrailFades) {
  EXPECT_EQ(feed_colour(0, 10), (FeedColour{215, 255, 225, 255}));
  EXPECT_EQ(feed_colour(5, 10), (FeedColour{15, 117, 55, 63}));  // t 0.5: 105+12.5, 255/4
  EXPECT_EQ(feed_colour(10, 10), (FeedColour{15, 25, 55, 0}));
  EXPECT_EQ(feed_colour(1, 0), (FeedColour{15, 25, 55, 0}));  // length 0 counts as 1
}

TEST(Feed, ColumnsAreRebuiltOnlyWhenTheirCountChangesAndRespawnAboveTheTop) {
  int next = 0;
  const FeedRandom counter = [&next] { return next++; };
  std::vector<FeedColumn> columns;
  fit_feed_columns(columns, 3, counter);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].speed, 50.0f);  // 0 % 110 + 50
  EXPECT_EQ(columns[0].length, 7);     // 1 % 16 + 6
  EXPECT_EQ(columns[0].y, -2.0f);
  const std::vector<FeedColumn> before = columns;
  fit_feed_columns(columns, 3, counter);
  EXPECT_EQ(columns[2].y, before[2].y);

  columns = {{100.0f, 50.0f, 4}};
  advance_feed(columns, 0.5, 10.0f, 200.0f, counter);
  EXPECT_EQ(columns[0].y, 125.0f);
  next = 0;
  columns = {{239.0f, 50.0f, 4}};
  advance_feed(columns, 0.1, 10.0f, 200.0f, counter);  // 244 - 40 > 200: gone, respawned
  EXPECT_EQ(columns[0].speed, 50.0f);
  EXPECT_EQ(columns[0].length, 7);
  EXPECT_EQ(columns[0].y, -2.0f - 70.0f);
}

}  // namespace
