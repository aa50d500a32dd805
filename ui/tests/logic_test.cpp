// The dashboard's state and decisions that need no window: node box, wallet list, create form,
// poll cadence, the Send button's input checks, the feed's characters and colours.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/account_tasks.h"
#include "ui/app_state.h"
#include "ui/feed.h"
#include "ui/send_action.h"
#include "ui/mining_action.h"
#include "ui/wallet_dialog_actions.h"
#include "ui/recovery_actions.h"
#include "ui/wallet_forms.h"
#include "wallet/backup_reminder.h"
#include "wallet/key_seed.h"
#include "wallet/recovery_phrase.h"
#include "wallet/keys.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed with everything in it when the object goes out of
// scope, also after a failed ASSERT.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the X's in place, so this has to be an array and not a pointer to a
    // literal.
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
  // Empty when the variable was not set, which the destructor must tell from a variable set to "".
  std::optional<std::string> saved;
  EnvVar(std::string variable, const char* value) : name(std::move(variable)) {
    // Copied into a string before the change below, because setenv may invalidate the pointer that
    // getenv gave.
    if (const char* old = std::getenv(name.c_str())) saved = old;
    // A null value removes the variable; "" sets it to empty. The tests use both.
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

// Account tasks may write the status from another thread, so it is copied under the lock.
std::string send_status_of(AppState& app) {
  std::lock_guard lock(app.account_mutex);
  return app.send_status;
}

// An entry counts as a pool when "pool." stands anywhere in it, compared with case. Then the first
// built-in node is taken, not the second entry of the box. Blanks stay as typed, and an empty
// first entry gives an empty result without a fallback.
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

  // Unset, empty and nothing but commas all mean "no list", so a blank variable cannot leave the
  // program without a node.
  EXPECT_EQ(node_defaults_from(nullptr).nodes, built.nodes);
  EXPECT_EQ(node_defaults_from("").nodes, built.nodes);
  EXPECT_EQ(node_defaults_from(",,").nodes, built.nodes);
  const NodeDefaults devnet = node_defaults_from("https://127.0.0.1:4444");
  EXPECT_EQ(devnet.nodes, std::vector<std::string>{"https://127.0.0.1:4444"});
  // The variable replaces the nodes only; the pool of the build stays.
  EXPECT_EQ(devnet.pool, built.pool);

  AppState app;
  // Copies the defaults into the node box as text, which is where first_node then reads them.
  prepare_app_state(app, devnet);
  EXPECT_STREQ(app.nodes_input, "https://127.0.0.1:4444");
  EXPECT_EQ(first_node(app), "https://127.0.0.1:4444");
}

TEST(TextBox, IsCutToItsSizeAndAlwaysTerminated) {
  char box[8];
  // Filled with a visible character first, so a missing terminator would show.
  std::memset(box, 'x', sizeof box);
  set_text_box(box, "abc");
  EXPECT_STREQ(box, "abc");
  EXPECT_EQ(box[7], '\0');
  set_text_box(box, "0123456789");
  // Eight bytes hold seven characters and the terminator, so "789" is cut off.
  EXPECT_STREQ(box, "0123456");

  AppState app;
  // Longer than the folder box, which holds 511 characters and a terminator. The folder in use
  // must not be cut along with the text on screen, or the wallets would be looked for somewhere
  // else.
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
    // An empty HOME counts as not set. Taken literally it would give "/.kordanchain", a folder at
    // the root.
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
  // Byte order puts "A" before "a". The text file lacks the prefix, and "wallet_c.JSON" is left
  // out because the ending is compared with case.
  for (const char* name :
       {"wallet_b.json", "wallet_A.json", "wallet_a.json", "notes.txt", "wallet_c.JSON"})
    dir.touch(name);
  fs::create_directory(dir.path / "wallet_dir.json");  // any kind of entry counts
  AppState app;
  app.wallet_dir = dir.path.string();
  // A name from an earlier folder must go: refreshing builds the list anew and does not add to it.
  app.wallet_names = {"stale"};
  app.refresh_wallet_list();
  EXPECT_EQ(app.wallet_names, (std::vector<std::string>{"A", "a", "b", "dir"}));

  // A folder that does not exist is no error here, just an empty list, as before the first wallet
  // is made.
  app.wallet_dir = (dir.path / "missing").string();
  app.refresh_wallet_list();
  EXPECT_TRUE(app.wallet_names.empty());
}

// The empty name is reported first, then passwords that differ, then a short password. Eight
// characters are enough: "seven77" has 7 and is refused, "abcdefgh" has 8 and passes.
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
  // This folder does not exist yet; creating the first wallet has to make it.
  app.wallet_dir = (dir.path / "wallets").string();
  app.screen = kScreenCreateWallet;
  set_text_box(app.new_wallet_name_input, "alice");
  set_text_box(app.password_input, "correct horse");
  set_text_box(app.confirm_input, "correct horse");
  create_wallet_from_form(app);
  EXPECT_EQ(app.wallet_message, "");
  // The new wallet's recovery phrase comes before the dashboard, and the wallet counts as not
  // backed up until it is checked.
  EXPECT_EQ(app.screen, kScreenRecoveryPhrase);
  // Derived again from the key of the open wallet, so the words shown must belong to this very
  // key.
  KeySeed seed = key_seed_of(app.wallet.key.get());
  EXPECT_EQ(app.phrase.words, recovery_phrase_of(seed));
  EXPECT_TRUE(app.backup_pending);
  // The flag in memory and the mark in the wallet folder are kept separately. The mark is what a
  // later start of the program finds, so both are checked.
  EXPECT_TRUE(backup_pending(app.wallet_dir, "alice"));
  EXPECT_EQ(app.wallet_name, "alice");
  EXPECT_EQ(app.wallet_address, app.wallet.address);
  // "KRD" and 40 hexadecimal digits.
  EXPECT_EQ(app.wallet_address.size(), 43u);
  EXPECT_STREQ(app.new_wallet_name_input, "alice");
  // Every byte is checked, not just the first: a zero at the front would make the box look empty
  // with the rest of the password still in memory.
  for (char c : app.password_input) ASSERT_EQ(c, '\0');
  for (char c : app.confirm_input) ASSERT_EQ(c, '\0');

  // A second wallet of the same name is refused by the wallet files; the form stays.
  AppState again;
  // The same folder with a state of its own, so the refusal must come from the files and not from
  // anything the first state remembers.
  again.wallet_dir = app.wallet_dir;
  again.screen = kScreenCreateWallet;
  set_text_box(again.new_wallet_name_input, "alice");
  set_text_box(again.password_input, "another one");
  set_text_box(again.confirm_input, "another one");
  create_wallet_from_form(again);
  EXPECT_NE(again.wallet_message.find("already exists"), std::string::npos) << again.wallet_message;
  EXPECT_EQ(again.screen, kScreenCreateWallet);
  // A failed attempt keeps what was typed, so that only the name has to be changed.
  EXPECT_STREQ(again.password_input, "another one");

  // Unlocking: a wrong password keeps the box, the right one wipes it.
  AppState unlock;
  unlock.wallet_dir = app.wallet_dir;
  unlock.refresh_wallet_list();
  // The folder holds alice alone, so she is entry 0 of the refreshed list.
  unlock.selected_wallet = 0;
  set_text_box(unlock.password_input, "wrong password");
  unlock_selected_wallet(unlock);
  // A wrong password must change neither the screen nor the box; only a successful unlock wipes
  // it.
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

// The chooser, the create form and the restore form share their password boxes: whichever way
// the user goes between them, a password typed in one is not in the next, nor is the restore
// form's phrase when it is left; choosing another wallet wipes the password typed for the last
// one.
TEST(WalletScreens, APasswordTypedInOneFormIsNeverInAnother) {
  // `go` makes the same call as the button would; `screen` is where it must lead.
  struct Step {
    const char* name;
    std::function<void(AppState&)> go;
    int screen;
  };
  const std::vector<Step> steps = {
      {"chooser to create", [](AppState& app) { switch_wallet_screen(app, kScreenCreateWallet); },
       kScreenCreateWallet},
      {"create back to chooser",
       [](AppState& app) { switch_wallet_screen(app, kScreenChooseWallet); }, kScreenChooseWallet},
      {"chooser to restore", [](AppState& app) { open_restore_form(app, RestoreKind::phrase); },
       kScreenRestoreWallet},
      {"restore back to chooser", [](AppState& app) { leave_restore_form(app); },
       kScreenChooseWallet},
      {"chooser to import", [](AppState& app) { open_restore_form(app, RestoreKind::key); },
       kScreenRestoreWallet},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    AppState app;
    app.wallet_names = {"alice", "bob"};
    // Both password boxes are filled as if the user had typed in the form being left, so every
    // step has something to wipe.
    set_text_box(app.password_input, "typed before");
    set_text_box(app.confirm_input, "typed before");
    set_text_box(app.restore.secret, "abandon abandon");
    set_text_box(app.new_wallet_name_input, "carol");
    app.wallet_message = "Incorrect password.";
    step.go(app);
    EXPECT_EQ(app.screen, step.screen);
    for (char c : app.password_input) ASSERT_EQ(c, '\0');
    for (char c : app.confirm_input) ASSERT_EQ(c, '\0');
    EXPECT_EQ(app.wallet_message, "");
    EXPECT_STREQ(app.new_wallet_name_input, "carol");  // a name is no secret
    // The phrase is checked on this step alone, because leaving the restore form is the moment it
    // must go.
    if (std::string_view(step.name) == "restore back to chooser") {
      for (char c : app.restore.secret) ASSERT_EQ(c, '\0');
    }
  }

  AppState app;
  app.wallet_names = {"alice", "bob"};
  select_wallet(app, 0);
  EXPECT_EQ(app.selected_wallet, 0);
  EXPECT_TRUE(app.focus_password_box);
  app.focus_password_box = false;
  set_text_box(app.password_input, "alice's");
  // Wiping here would lose a half-typed password to a second click on the same row.
  select_wallet(app, 0);  // the same row again: the typing stays
  EXPECT_STREQ(app.password_input, "alice's");
  select_wallet(app, 1);
  EXPECT_EQ(app.selected_wallet, 1);
  // The focus was put back to false above, so this shows that changing the row asks for it again.
  EXPECT_TRUE(app.focus_password_box);
  for (char c : app.password_input) ASSERT_EQ(c, '\0');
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
  // Too many threads come down to the machine's limit, zero and negative counts go up to 1, and a
  // count within the range stays.
  const Case cases[] = {{1000000, max_mining_threads()}, {0, 1}, {-5, 1}, {2, 2}};
  for (const Case& c : cases) {
    app.mining_threads = c.typed;
    start_mining_clicked(app);
    // The corrected count is written back, so the box shows what is really running.
    EXPECT_EQ(app.mining_threads, c.used) << c.typed;
    EXPECT_EQ(app.mining_start_error, "") << c.typed;
    EXPECT_EQ(static_cast<int>(app.engine.workers.size()), c.used) << c.typed;
    // Stops this case's workers before the next start, so the number counted belongs to one start
    // only.
    app.engine.stop();
  }
  // The limit is a multiple of 4 and at least 4, so the default of up to four threads always fits
  // below it.
  EXPECT_EQ(max_mining_threads() % 4, 0);
  EXPECT_GE(max_mining_threads(), 4);
}

// Four threads on a two-core machine left the desktop a third of its frames: the default takes
// the hardware threads there are, and never more than four.
TEST(StartMining, TheDefaultThreadCountIsTheHardwareThreadsUpToFour) {
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is unknown; one thread is used then. A
  // machine with 2 gets 2, one with 16 gets 4.
  const int expected = hardware == 0 ? 1 : static_cast<int>(std::min(hardware, 4u));
  EXPECT_EQ(AppState{}.mining_threads, expected);
  EXPECT_EQ(default_mining_threads(), expected);
}

TEST(PollCadence, FirstFrameStartsAndTheNextComesFiveSecondsAfterTheEnd) {
  std::atomic<bool> busy{false};
  // Far beyond the 5 s between polls, so the first frame is already due and the dashboard does not
  // open empty for five seconds.
  double timer = 999.0;
  EXPECT_TRUE(poll_is_due(timer, busy, 0.016));
  // The timer is reset when a poll becomes due. It then waits at zero until the poll ends, so the
  // pause is counted from the end and a slow node is never asked twice at once.
  EXPECT_EQ(timer, 0.0);

  busy = true;  // the poll runs: the timer stands still however many frames pass
  // 1000 frames of 0.25 s are 250 s, fifty times the pause, and still nothing is added.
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
  // The refused connection may have ended the poll before this line runs, so a busy flag that is
  // down again is accepted as long as the timer was reset.
  EXPECT_TRUE(app.balance_poll_busy.load() || app.balance_poll_timer == 0.0);
  EXPECT_EQ(app.balance_poll_timer, 0.0);
  EXPECT_EQ(app.history_poll_timer, 0.0);
  // Both tasks must have ended before `app` goes out of scope, and before their error text can be
  // read.
  ASSERT_TRUE(wait_for_account_tasks(app, std::chrono::seconds(15)));
  std::lock_guard lock(app.account_mutex);
  EXPECT_EQ(app.balance_error.rfind("HTTP request failed: ", 0), 0u) << app.balance_error;
}

// "Send" only checks and opens the confirmation: a refused amount or recipient says why and opens
// nothing, and the previous send's status line goes away as soon as a new send starts.
TEST(SendButton, ChecksAmountAndRecipientAndOpensTheConfirmation) {
  const std::string bob = "KRD" + std::string(40, 'b');
  struct Case {
    const char* amount;
    std::string to;
    std::string status;  // empty: the confirmation opens
  };
  // The amount is checked for its form, for text after the number and for being above zero; then
  // the recipient. A refusal quotes what was typed. Blanks around the amount and before the
  // address do no harm, as the last case shows.
  const std::vector<Case> cases = {
      {"1,5", bob,
       "invalid amount: write it with a point for decimals and no thousands "
       "separators, as in 1.5 (not \"1,5\")"},
      {"0x10", bob,
       "invalid amount: \"0x10\" is hexadecimal; write a plain decimal number such "
       "as 1.5"},
      {"  1.5xyz", bob, "invalid amount: \"xyz\" after the number is not part of an amount"},
      {"0", bob, "invalid amount: the amount must be more than zero"},
      {"1.5", "",
       "invalid recipient: enter an address (KRD followed by 40 hexadecimal digits), "
       "a wallet name or a contact"},
      {"1.5", "KRD12",
       "invalid recipient: \"KRD12\" is neither an address (KRD followed by 40 "
       "lower-case hexadecimal digits) nor a local wallet or contact"},
      {" 2.5 ", " " + bob, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("amount '") + c.amount + "' to '" + c.to + "'");
    AppState app;
    // Left from an earlier send. Every case must replace it, the accepted one with an empty line.
    app.send_status = "CONFIRMED in block #7";
    app.spendable_balance = 10;
    set_text_box(app.send_amount_input, c.amount);
    set_text_box(app.send_to_input, c.to);
    send_clicked(app);
    EXPECT_EQ(send_status_of(app), c.status);
    EXPECT_EQ(app.send_review.open, c.status.empty());
    // Opening the confirmation starts nothing; the busy flag belongs to a send that has been
    // confirmed.
    EXPECT_FALSE(app.send_busy.load());
    if (c.status.empty()) {
      EXPECT_EQ(app.send_review.recipient.address, bob);
      // Amounts are whole numbers of units, 100,000,000 to the coin, so 2.5 is 250,000,000 with no
      // rounding.
      EXPECT_EQ(app.send_review.amount.units, 250'000'000);
      EXPECT_EQ(app.send_review.spendable, 10);
      send_cancelled(app);
      EXPECT_FALSE(app.send_review.open);
      EXPECT_EQ(send_status_of(app), "not sent");
      // Nothing went: what was typed stays to be corrected.
      EXPECT_STREQ(app.send_amount_input, c.amount);
      EXPECT_FALSE(app.send_busy.load());
    }
  }
}

// An open dashboard on a real wallet file, for the dialogs that read it again.
struct OpenWallet {
  // Declared before `app`, so it is destroyed after it and the folder outlasts the state that uses
  // it.
  TempDir dir;
  AppState app;
  explicit OpenWallet(const std::string& password) {
    app.wallet_dir = dir.path.string();
    open_wallet(app, create_wallet(app.wallet_dir, "w", password), "w");
  }
};

TEST(KeyReveal, AsksThePasswordHidesAfterAMinuteAndClearsOnlyItsOwnCopy) {
  // A value left in the environment could shorten the 30 s that this test counts on.
  const EnvVar no_override(kKeyOnClipboardVariable, nullptr);
  OpenWallet open("the password");
  AppState& app = open.app;
  // The functions take the time as an argument, so the test walks through more than a minute
  // without sleeping.
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

  set_text_box(app.key_reveal.password, "not the password");
  reveal_with_password(app, t0);
  EXPECT_FALSE(app.show_private_key);
  EXPECT_EQ(app.private_key_hex, "");
  EXPECT_EQ(app.key_reveal.message, "Incorrect password.");
  EXPECT_EQ(app.key_reveal.password[0], '\0');  // wiped either way

  set_text_box(app.key_reveal.password, "the password");
  reveal_with_password(app, t0);
  ASSERT_TRUE(app.show_private_key);
  // A copy, because private_key_hex is emptied when the key is hidden while the clipboard below
  // still refers to this text.
  const std::string key = app.private_key_hex;
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(app.key_reveal.password[0], '\0');

  // The clipboard is asked only once the copy's 30 s are up, and then once: every frame before
  // and after leaves it alone.
  int reads = 0;
  std::string_view on_clipboard = key;
  // Stands for reading the system clipboard and counts how often that happens.
  const auto clipboard = [&] {
    ++reads;
    return on_clipboard;
  };
  EXPECT_FALSE(key_reveal_tick(app, clipboard, t0 + std::chrono::seconds(4)));  // nothing copied
  // Copied at second 5, so the 30 s are up at second 35.
  key_copied(app.key_reveal, key, t0 + std::chrono::seconds(5));
  for (int frame = 0; frame < 100; ++frame)
    EXPECT_FALSE(key_reveal_tick(
        app, clipboard, t0 + std::chrono::seconds(5) + frame * std::chrono::milliseconds(290)));
  // The last of the 100 frames falls 99 × 290 ms = 28.71 s after the copy, just short of the
  // limit.
  EXPECT_EQ(reads, 0);
  // True tells the caller to clear the clipboard: the time is up and it still holds the key.
  EXPECT_TRUE(key_reveal_tick(app, clipboard, t0 + std::chrono::seconds(35)));   // 30 s after
  EXPECT_FALSE(key_reveal_tick(app, clipboard, t0 + std::chrono::seconds(36)));  // once
  EXPECT_EQ(reads, 1);
  // Something else copied since is the user's: left alone.
  key_copied(app.key_reveal, key, t0 + std::chrono::seconds(40));
  on_clipboard = "a shopping list";
  // At 40 + 30 = 70 s the clipboard is read a second time, but its text is not the key, so it is
  // not to be cleared.
  EXPECT_FALSE(key_reveal_tick(app, clipboard, t0 + std::chrono::seconds(70)));
  EXPECT_EQ(reads, 2);

  // The first wallet's key is past its minute by now, so the hiding is tested on another one.
  OpenWallet other("the password");
  set_text_box(other.app.key_reveal.password, "the password");
  reveal_with_password(other.app, t0);
  EXPECT_TRUE(key_reveal_tick(other.app, clipboard, t0 + std::chrono::seconds(59)) == false &&
              other.app.show_private_key);
  // Hidden at exactly 60 s; one second earlier it was still on the screen.
  key_reveal_tick(other.app, clipboard, t0 + std::chrono::seconds(60));
  EXPECT_EQ(reads, 2);  // nothing was copied from this one
  EXPECT_FALSE(other.app.show_private_key);
  EXPECT_EQ(other.app.private_key_hex, "");
}

// The test variable can only shorten the clipboard's 30 s, in whole seconds.
TEST(KeyReveal, TheClipboardTimeIsShortenedOnlyByAValidTestSetting) {
  // Accepted are plain digits from 1 to 30. Everything else falls back to 30, including a sign, a
  // blank, a unit and a number too large for an int, so a bad value cannot keep the key on the
  // clipboard longer.
  const std::pair<const char*, int> cases[] = {
      {nullptr, 30}, {"3", 3}, {"1", 1},   {"30", 30}, {"0", 30},         {"31", 30},
      {"-2", 30},    {"", 30}, {"3s", 30}, {" 3", 30}, {"9999999999", 30}};
  for (const auto& [value, seconds] : cases) {
    // Lives for one pass, so every case starts from the surrounding environment again.
    const EnvVar setting(kKeyOnClipboardVariable, value);
    EXPECT_EQ(key_on_clipboard_for(), std::chrono::seconds(seconds)) << (value ? value : "unset");
  }
}

// A wallet whose file was swapped for another since it was opened shows no key.
TEST(KeyReveal, OnlyTheOpenWalletsOwnKeyIsShown) {
  OpenWallet open("the password");
  fs::remove(open.dir.path / "wallet_w.json");
  // The same name and password but a new key. The password is right, so only a comparison with the
  // open wallet's key can notice the exchange.
  create_wallet(open.app.wallet_dir, "w", "the password");
  set_text_box(open.app.key_reveal.password, "the password");
  reveal_with_password(open.app, std::chrono::steady_clock::now());
  EXPECT_FALSE(open.app.show_private_key);
  EXPECT_EQ(open.app.key_reveal.message, "The wallet file no longer holds this wallet's key.");
}

// Word `position` (from 0) of a phrase of single spaces.
std::string word_of(const std::string& phrase, int position) {
  // Each step moves behind the next blank. `position` must be below the number of words: past the
  // last one, find returns npos and adding 1 wraps `start` round to 0.
  std::size_t start = 0;
  for (int i = 0; i < position; ++i) start = phrase.find(' ', start) + 1;
  // For the last word find returns npos; the length is then huge and substr stops at the end of
  // the text.
  return phrase.substr(start, phrase.find(' ', start) - start);
}

TEST(PhraseCheck, AWrongWordIsRefusedAndTheRightOnesClearTheMark) {
  // The setting counts words from 1 and may be in any order. Inside, positions count from 0 and
  // are sorted: 20, 3, 11 become 2, 10, 19.
  const EnvVar fixed(kPhraseCheckVariable, "20,3,11");
  OpenWallet open("the password");
  AppState& app = open.app;
  begin_backup_after_create(app);
  ASSERT_EQ(app.screen, kScreenRecoveryPhrase);
  // Copied now, because a passed check wipes the words from the state.
  const std::string words = app.phrase.words;
  start_phrase_check(app.phrase);
  EXPECT_EQ(app.phrase.asked, (std::array<int, 3>{2, 10, 19}));

  // Word 3 is another list word: refused by its number, its box emptied, the mark kept.
  const std::string third = word_of(words, 2);
  // The wrong answer must differ from the real word, so a phrase whose third word is "zoo" gets
  // "abandon".
  set_text_box(app.phrase.answers[0], third == "zoo" ? "abandon" : "zoo");
  // The boxes follow the sorted positions: box 0 is word 3, box 1 word 11, box 2 word 20.
  set_text_box(app.phrase.answers[1], word_of(words, 10));
  set_text_box(app.phrase.answers[2], word_of(words, 19));
  EXPECT_FALSE(check_phrase_answers(app));
  EXPECT_EQ(app.phrase.message,
            "Word 3 is not the word of your phrase. Look again at what you wrote.");
  // Only the wrong box is emptied. The other two answers stay, which is why the second try below
  // fills in box 0 alone.
  EXPECT_EQ(app.phrase.answers[0][0], '\0');
  EXPECT_EQ(app.screen, kScreenRecoveryPhrase);
  EXPECT_TRUE(backup_pending(app.wallet_dir, "w"));

  // Forgiving in form: capitals, blanks, the first four letters.
  std::string typed = " " + third.substr(0, 4) + " ";
  // toupper is undefined for negative values, and a plain char may be negative, hence the cast on
  // the way in.
  for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  set_text_box(app.phrase.answers[0], typed);
  EXPECT_TRUE(check_phrase_answers(app));
  EXPECT_EQ(app.screen, kScreenDashboard);
  EXPECT_FALSE(app.backup_pending);
  EXPECT_FALSE(backup_pending(app.wallet_dir, "w"));
  // Once the check is passed, neither the phrase nor the answers typed from it may stay in memory.
  EXPECT_EQ(app.phrase.words, "");
  for (const auto& answer : app.phrase.answers) EXPECT_EQ(answer[0], '\0');
}

TEST(PhraseCheck, ASkippedCheckIsRememberedAcrossUnlocks) {
  OpenWallet open("the password");
  begin_backup_after_create(open.app);
  // Leaves for the dashboard and wipes the words like a passed check, but keeps the wallet marked
  // as not backed up.
  skip_phrase_check(open.app);
  EXPECT_EQ(open.app.screen, kScreenDashboard);
  EXPECT_EQ(open.app.phrase.words, "");
  EXPECT_TRUE(open.app.backup_pending);

  // A fresh state, as after a restart: it can know about the skipped backup only from the wallet
  // folder.
  AppState later;
  later.wallet_dir = open.app.wallet_dir;
  later.refresh_wallet_list();
  EXPECT_EQ(later.wallet_names, std::vector<std::string>{"w"});  // the mark is no wallet
  later.selected_wallet = 0;
  set_text_box(later.password_input, "the password");
  unlock_selected_wallet(later);
  EXPECT_TRUE(later.backup_pending);
}

TEST(PhraseCheck, TheTestSettingFixesTheWordsOnlyWhenItIsValid) {
  // Refused are a repeated number, numbers outside 1 to 24, too few or too many, letters, a comma
  // at the end and an empty value.
  for (const char* value : {"3,3,4", "0,1,2", "25,1,2", "1,2", "1,2,3,4", "a,b,c", "1,2,3,", ""}) {
    const EnvVar setting(kPhraseCheckVariable, value);
    // With the setting ignored the positions may differ from call to call, so the range is checked
    // over many calls.
    for (int run = 0; run < 20; ++run) {
      const auto positions = phrase_check_positions();
      // Strictly rising means that no word is asked twice; 24 words have the positions 0 to 23.
      EXPECT_TRUE(positions[0] >= 0 && positions[0] < positions[1] && positions[1] < positions[2] &&
                  positions[2] < 24)
          << value;
    }
  }
  const EnvVar setting(kPhraseCheckVariable, "24,1,12");
  // 24, 1, 12 become 0, 11, 23, which covers both ends of the range.
  EXPECT_EQ(phrase_check_positions(), (std::array<int, 3>{0, 11, 23}));
}

TEST(ShowRecoveryPhrase, AsksThePasswordAndHidesAfterAMinute) {
  OpenWallet open("the password");
  AppState& app = open.app;
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  set_text_box(app.phrase.password, "not the password");
  show_phrase_with_password(app, t0);
  EXPECT_EQ(app.phrase.password_message, "Incorrect password.");
  EXPECT_EQ(app.phrase.words, "");
  // The password is wiped after a wrong try as well as after a right one.
  EXPECT_EQ(app.phrase.password[0], '\0');

  set_text_box(app.phrase.password, "the password");
  show_phrase_with_password(app, t0);
  EXPECT_TRUE(app.phrase.shown_on_request);
  KeySeed seed = key_seed_of(app.wallet.key.get());
  // Compared with the phrase of the key in memory, while the function asks for the password again.
  EXPECT_EQ(app.phrase.words, recovery_phrase_of(seed));
  EXPECT_EQ(app.phrase.password[0], '\0');
  EXPECT_FALSE(phrase_tick(app, t0 + std::chrono::seconds(59)));
  // True is returned on the frame that hides the phrase, and the words are wiped in the same call.
  EXPECT_TRUE(phrase_tick(app, t0 + std::chrono::seconds(60)));
  EXPECT_FALSE(app.phrase.shown_on_request);
  EXPECT_EQ(app.phrase.words, "");
}

TEST(RestoreForm, APhraseOrKeyTypedBackInOpensTheSameWallet) {
  OpenWallet open("the password");
  KeySeed seed = key_seed_of(open.app.wallet.key.get());
  const std::string phrase = recovery_phrase_of(seed);

  struct Case {
    RestoreKind kind;
    std::string secret;
    bool marked;  // a wallet from a key has no phrase on paper yet
  };
  // The line breaks around the phrase stand for a sloppy paste and must be accepted. Both secrets
  // come from the same seed, so both must lead to the same address.
  for (const Case& c : {Case{RestoreKind::phrase, "\n" + phrase + "\n", false},
                        Case{RestoreKind::key, key_seed_hex(seed), true}}) {
    // An empty folder for each case, so the check that nothing was written can look at the whole
    // folder.
    TempDir dir;
    AppState app;
    app.wallet_dir = dir.path.string();
    open_restore_form(app, c.kind);
    set_text_box(app.restore.name, "back");
    set_text_box(app.password_input, "new password");
    set_text_box(app.confirm_input, "new passw0rd");
    set_text_box(app.restore.secret, c.secret);
    restore_wallet_from_form(app);
    EXPECT_EQ(app.wallet_message, "Passwords don't match.");
    set_text_box(app.confirm_input, "new password");
    // The "x" adds a 25th word to the phrase and a 65th character to the key, so neither is valid
    // any more.
    set_text_box(app.restore.secret, c.secret + "x");  // refused: nothing is written
    restore_wallet_from_form(app);
    EXPECT_NE(app.wallet_message, "");
    EXPECT_EQ(app.screen, kScreenRestoreWallet);
    // Neither a wallet file nor a backup mark may be left by a refused restore.
    EXPECT_TRUE(fs::is_empty(dir.path));
    EXPECT_STREQ(app.restore.secret, (c.secret + "x").c_str());  // kept to be corrected

    set_text_box(app.restore.secret, c.secret);
    // Only the secret was typed again. The refused tries left the name and both passwords in
    // place, and this one relies on them.
    restore_wallet_from_form(app);
    EXPECT_EQ(app.wallet_message, "");
    EXPECT_EQ(app.screen, kScreenDashboard);
    EXPECT_EQ(app.wallet_address, open.app.wallet_address);
    // Read back from the file, which shows that the restored key was saved under the new password
    // and not just opened.
    EXPECT_EQ(load_wallet(app.wallet_dir, "back", "new password").address, open.app.wallet_address);
    EXPECT_EQ(app.backup_pending, c.marked);
    EXPECT_EQ(backup_pending(app.wallet_dir, "back"), c.marked);
    for (char ch : app.restore.secret) ASSERT_EQ(ch, '\0');
    for (char ch : app.password_input) ASSERT_EQ(ch, '\0');
  }
}

TEST(ChangePassword, TheFormChecksTheNewPasswordThenReEncrypts) {
  OpenWallet open("old password");
  AppState& app = open.app;
  PasswordChange& form = app.password_change;
  form.open = true;
  // Each case has exactly one thing wrong, so its message must come from that check. All are
  // refused, and the form must stay open.
  struct Case {
    const char *current, *next, *confirm, *message;
  } cases[] = {
      {"old password", "new password", "new passw0rd", "Passwords don't match."},
      {"old password", "short", "short", "Use a password with at least 8 characters."},
      {"wrong password", "new password", "new password", "Incorrect password."},
  };
  for (const Case& c : cases) {
    set_text_box(form.current, c.current);
    set_text_box(form.next, c.next);
    set_text_box(form.confirm, c.confirm);
    change_password_from_form(app);
    EXPECT_EQ(form.message, c.message);
    EXPECT_TRUE(form.open);
  }
  // Three refused tries must not have touched the file: the old password still opens it.
  EXPECT_NO_THROW(load_wallet(app.wallet_dir, "w", "old password"));

  set_text_box(form.current, "old password");
  set_text_box(form.next, "new password");
  set_text_box(form.confirm, "new password");
  change_password_from_form(app);
  EXPECT_EQ(form.message, "Password changed.");
  EXPECT_FALSE(form.open);
  // The bitwise OR is zero only if all three first characters are zero, so one comparison covers
  // the three boxes.
  EXPECT_EQ(form.current[0] | form.next[0] | form.confirm[0], '\0');
  EXPECT_EQ(load_wallet(app.wallet_dir, "w", "new password").address, app.wallet_address);
  // The file was encrypted anew, not given a second password, so the old one must fail now.
  EXPECT_THROW(load_wallet(app.wallet_dir, "w", "old password"), std::runtime_error);
}

TEST(AddressBookDialog, ContactsTypedInTheDialogAreUsableInTheToBox) {
  TempDir dir;
  AppState app;
  app.wallet_dir = dir.path.string();
  const std::string carol = "KRD" + std::string(40, 'c');
  set_text_box(app.address_book.name, "carol");
  // Capital hexadecimal digits are refused: an address is written in lower case only.
  set_text_box(app.address_book.address, "KRD" + std::string(40, 'C'));
  add_contact_from_form(app);
  EXPECT_TRUE(app.address_book.contacts.empty());
  EXPECT_EQ(app.address_book.name, std::string("carol"));  // kept to be mended
  set_text_box(app.address_book.address, carol);
  add_contact_from_form(app);
  EXPECT_EQ(app.address_book.message, "Added carol.");
  EXPECT_EQ(app.address_book.contacts, (std::vector<Contact>{{"carol", carol}}));

  set_text_box(app.send_to_input, "carol");
  set_text_box(app.send_amount_input, "1");
  send_clicked(app);
  ASSERT_TRUE(app.send_review.open) << send_status_of(app);
  EXPECT_EQ(app.send_review.recipient.address, carol);
  // The review keeps the contact's name beside the address, so the confirmation can show whom the
  // name stood for.
  EXPECT_EQ(app.send_review.recipient.contact, "carol");

  remove_contact_clicked(app, "carol");
  EXPECT_TRUE(app.address_book.contacts.empty());
}

// A name must mean one recipient: the dialog refuses a contact named after a wallet, and a wallet
// made later under a contact's name makes the To box ask for the address.
TEST(AddressBookDialog, ANameThatIsAWalletAndAContactIsRefusedInTheToBox) {
  TempDir dir;
  AppState app;
  app.wallet_dir = dir.path.string();
  const std::string carol = "KRD" + std::string(40, 'c');
  const std::string public_key = std::string(64, 'e');
  // Derived from the public key, so the address and the key in the wallet file agree.
  const std::string wallet_address = address_of_public_key_hex(public_key);
  const std::string wallet_file =
      R"({"address": ")" + wallet_address + R"(", "public_key_hex": ")" + public_key + "\"}";
  dir.touch("wallet_alice.json", wallet_file);
  // The wallet is "alice" in small letters. Names that differ only in case count as the same, or
  // two recipients could hardly be told apart.
  set_text_box(app.address_book.name, "Alice");
  set_text_box(app.address_book.address, carol);
  add_contact_from_form(app);
  EXPECT_EQ(app.address_book.message,
            "'Alice' is the name of a local wallet (alice); give the contact another name.");
  EXPECT_TRUE(app.address_book.contacts.empty());

  set_text_box(app.address_book.name, "carol");
  // The address box still holds carol's address, since the refused try above did not empty it.
  add_contact_from_form(app);
  ASSERT_EQ(app.address_book.message, "Added carol.");
  // The dialog could not foresee this wallet, so the clash has to be found when the name is used.
  dir.touch("wallet_carol.json", wallet_file);
  set_text_box(app.send_to_input, "carol");
  set_text_box(app.send_amount_input, "1");
  send_clicked(app);
  // Neither meaning is preferred; both addresses are shown and the user has to enter one.
  EXPECT_EQ(send_status_of(app), "ambiguous recipient: 'carol' is both a local wallet (" +
                                     wallet_address + ") and a contact (" + carol +
                                     "); enter the address you mean");
  EXPECT_FALSE(app.send_review.open);
}

TEST(HistoryExport, WritesThePolledHistoryBesideTheWalletsOwnerOnly) {
  TempDir dir;
  AppState app;
  app.wallet_dir = dir.path.string();
  app.wallet_name = "alice";
  // A timestamp of 0, an empty counterparty and block 3: the file must show the start of 1970 in
  // UTC and an empty column between two commas.
  app.tx_records = {{{0, "Mined block #3", "", 10}, "mined", "", 3}};
  export_history_clicked(app);
  const fs::path file = dir.path / "history_alice.csv";
  EXPECT_EQ(app.history_export_message, "Saved 1 record to " + file.string());
  // Binary mode, so that the line ends are compared as the bytes that were written.
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content,
            "timestamp,amount,direction,counterparty,block,details\r\n"
            "1970-01-01T00:00:00Z,10,mined,,3,Mined block #3\r\n");
  // Mode 0600 exactly: a payment history is nobody else's business, and no bit for the group or
  // others may be set.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The export does not create a missing folder; it reports the path and the system's reason.
  app.wallet_dir = (dir.path / "missing").string();
  export_history_clicked(app);
  EXPECT_EQ(app.history_export_message,
            "couldn't write " + app.wallet_dir + "/history_alice.csv: No such file or directory");
}

TEST(SendButton, LocalWalletNamesAreReadOnlyInsideTheWalletFolder) {
  TempDir dir;
  dir.touch("wallet_broken.json", "{not json");
  fs::create_directory(dir.path / "wallets");
  dir.touch("wallet_outside.json", R"({"address": 5})");  // would fail if it were ever read
  AppState app;
  app.wallet_dir = (dir.path / "wallets").string();
  // The broken file inside the wallet folder, where the name "broken" is looked up.
  std::ofstream(dir.path / "wallets" / "wallet_broken.json") << "{not json";
  set_text_box(app.send_amount_input, "1");

  set_text_box(app.send_to_input, "broken");
  send_clicked(app);
  // An unreadable wallet file becomes a status line beginning with the parser's own message; the
  // exception must not escape from the click.
  EXPECT_EQ(send_status_of(app).rfind("invalid recipient: [json.exception.parse_error", 0), 0u)
      << send_status_of(app);
  EXPECT_FALSE(app.send_review.open);

  // "../wallet_outside" is no wallet name, and no address: refused without reading the file.
  set_text_box(app.send_to_input, "../outside");
  send_clicked(app);
  // Had the file outside been read, its number in place of an address would have led to another
  // message.
  EXPECT_EQ(send_status_of(app),
            "invalid recipient: \"../outside\" is neither an address (KRD "
            "followed by 40 lower-case hexadecimal digits) nor a local "
            "wallet or contact");
  EXPECT_FALSE(app.send_review.open);
  EXPECT_FALSE(app.send_busy.load());
}

TEST(Feed, CharactersComeFromSplitMix64OfTheMixedKey) {
  // The first outputs of SplitMix64 seeded with 0 (a published reference sequence).
  EXPECT_EQ(splitmix64(0), 0xE220A8397B1DCDAFull);
  // The sequence moves its state on by this constant at each step, so the function of the constant
  // is the second output for seed 0.
  EXPECT_EQ(splitmix64(0x9E3779B97F4A7C15ull), 0x6E789E6AA1B965F4ull);

  EXPECT_EQ(kFeedCharset.size(), 49u);
  // The escape in the source is a single character, so the backslash counts as one of the 49.
  EXPECT_EQ(kFeedCharset[47], '\\');
  // attempts ^ tick ^ column·1000003 ^ j·97 is the key: equal keys give equal characters.
  EXPECT_EQ(feed_character(0, 0, 0, 0), kFeedCharset[0xE220A8397B1DCDAFull % 49]);
  // 5 ^ 3 is 6, so attempts 5 at tick 3 and attempts 6 at tick 0 have the same key.
  EXPECT_EQ(feed_character(5, 3, 0, 0), feed_character(6, 0, 0, 0));
  EXPECT_EQ(feed_character(97, 0, 0, 0), feed_character(0, 0, 0, 1));
  EXPECT_EQ(feed_character(1000003, 0, 0, 0), feed_character(0, 0, 1, 0));
  // Over many keys every character of the set turns up.
  std::string seen;
  // Tick, column and row stay fixed, so 2000 different attempts give 2000 different keys.
  for (std::uint64_t a = 0; a < 2000; ++a) {
    const char c = feed_character(a, 7, 3, 2);
    if (seen.find(c) == std::string::npos) seen += c;
  }
  EXPECT_EQ(seen.size(), 49u);
}

TEST(Feed, HeadIsPaleAndTheTrailFades) {
  // The head has a colour of its own that does not come from the fading formula.
  EXPECT_EQ(feed_colour(0, 10), (FeedColour{215, 255, 225, 255}));
  // The fractions are cut, not rounded: 117.5 becomes 117 and 63.75 becomes 63.
  EXPECT_EQ(feed_colour(5, 10), (FeedColour{15, 117, 55, 63}));  // t 0.5: 105+12.5, 255/4
  EXPECT_EQ(feed_colour(10, 10), (FeedColour{15, 25, 55, 0}));
  // Treating length 0 as 1 avoids a division by zero; distance 1 is then the very end of the
  // trail.
  EXPECT_EQ(feed_colour(1, 0), (FeedColour{15, 25, 55, 0}));  // length 0 counts as 1
}

TEST(Feed, ColumnsAreRebuiltOnlyWhenTheirCountChangesAndRespawnAboveTheTop) {
  int next = 0;
  // Counts up in place of random numbers, so every speed, length and height can be foretold. It
  // refers to `next`, so setting that to 0 starts the sequence again.
  const FeedRandom counter = [&next] { return next++; };
  std::vector<FeedColumn> columns;
  fit_feed_columns(columns, 3, counter);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].speed, 50.0f);  // 0 % 110 + 50
  EXPECT_EQ(columns[0].length, 7);     // 1 % 16 + 6
  // A column draws three numbers, for speed, length and height. The first one got 0, 1 and 2, and
  // the third puts it 2 above the top.
  EXPECT_EQ(columns[0].y, -2.0f);
  const std::vector<FeedColumn> before = columns;
  fit_feed_columns(columns, 3, counter);
  // The counter has moved on since, so a rebuilt column would have been made from other numbers.
  EXPECT_EQ(columns[2].y, before[2].y);

  columns = {{100.0f, 50.0f, 4}};
  advance_feed(columns, 0.5, 10.0f, 200.0f, counter);
  // 100 + 50 × 0.5 = 125. The end of the trail, 4 rows of 10 higher, is still on the screen, so
  // the column goes on.
  EXPECT_EQ(columns[0].y, 125.0f);
  // Makes the respawned column draw 0, 1 and 2, the same numbers as the first column above.
  next = 0;
  columns = {{239.0f, 50.0f, 4}};
  advance_feed(columns, 0.1, 10.0f, 200.0f, counter);  // 244 - 40 > 200: gone, respawned
  EXPECT_EQ(columns[0].speed, 50.0f);
  EXPECT_EQ(columns[0].length, 7);
  // Besides the drawn 2, the new column starts its own length higher, 7 rows × 10 = 70, so it
  // enters from above and does not appear in the middle of the screen.
  EXPECT_EQ(columns[0].y, -2.0f - 70.0f);
}

}  // namespace
