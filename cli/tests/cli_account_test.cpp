// kordan-cli's wallet and account commands run as a user runs them: separate processes, a real
// kordan-devnet over HTTPS (trusted through KORDAN_EXTRA_CA_FILE), passwords typed on a
// pseudo-terminal or given to scripts.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 (the sanitizer presets) reports std::regex's internal std::function as "may be
// used uninitialized": a known false positive inside libstdc++'s <regex>. Silenced for this file,
// before any header brings <functional> in.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli/tests/cli_process.h"
#include "devnet/testing/devnet_process.h"
#include "net/tests/https_test_server.h"
#include "net/tests/test_environment.h"
#include "wallet/address_book.h"
#include "wallet/private_file.h"
#include "wallet/tests/test_support.h"
#include "wallet/wallet.h"

namespace {

using nlohmann::json;
using Environment = std::map<std::string, std::string>;

// Longer than the 8 characters that wallet creation demands, and with spaces in it, so these must
// survive the password file, the environment and the terminal.
const std::string kPassword = "correct horse battery";
// Just the fixed start of the warning. The path follows it, so the constant serves both for an
// exact match and to show that the warning is absent.
const std::string kTrustWarning = "WARNING: also trusting the certificate authorities in ";

// Drops trailing line ends and nothing else, so that the one-line output of a command can be
// passed on as an argument or compared with an address.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The two variables that would change what kordan-cli does are never inherited from the test's
// own environment: an empty value removes a variable.
Environment isolated(Environment environment) {
  // try_emplace leaves a variable alone that the test has set itself. A map with a wallet password
  // keeps it and gains just the empty CA file entry; the caller's map is not touched, since this
  // one is a copy.
  for (const char* variable : {"KORDAN_WALLET_PASSWORD", "KORDAN_EXTRA_CA_FILE"})
    environment.try_emplace(variable, "");
  return environment;
}

// Runs kordan-cli with `words` and no terminal; its standard input is empty.
ProgramResult cli(const std::vector<std::string>& words, const Environment& environment) {
  return run_to_end(words, isolated(environment));
}

// Makes a prompt match literally by putting a backslash before each character that a regular
// expression treats specially: "Send? [y/N] " becomes "Send\? \[y/N\] ". Without it the question
// mark would make the d optional and the brackets would stand for a single character.
std::string regex_escaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// One exchange on a terminal: wait until the program has written `prompt`, then type `line`
// and Enter, or with `interrupt` press Ctrl-C instead.
struct TerminalStep {
  std::string prompt;
  // Typed without its Enter, which cli_on_terminal adds; not used when interrupt is set.
  std::string line;
  bool interrupt = false;
};

struct TerminalResult {
  // Also the value the tests expect for a program that a signal ended, so a real exit code can be
  // told from a death by Ctrl-C.
  int exit_code = -1;
  std::string screen;        // everything the terminal showed: prompts, echo, output and errors
  bool echo_at_end = false;  // the terminal echoes typing once the program has ended
};

// Runs kordan-cli on a pseudo-terminal of its own, typing as `steps` say.
TerminalResult cli_on_terminal(const std::vector<std::string>& words,
                               const Environment& environment,
                               const std::vector<TerminalStep>& steps) {
  CliProcess process(words, isolated(environment), /*with_terminal=*/true);
  for (const TerminalStep& step : steps) {
    // The wait is more than politeness: the password prompt is written after echo is turned off
    // with TCSAFLUSH, which throws away pending input. A line typed before the prompt appears
    // could be lost, and the program would then wait for it.
    if (!process.wait_for(std::regex(regex_escaped(step.prompt)), std::chrono::seconds(20))) {
      // A nonfatal failure, so the remaining steps are skipped but the exit code and the screen
      // are still collected for the caller's own checks.
      ADD_FAILURE() << "no prompt \"" << step.prompt
                    << "\"; the terminal showed: " << process.out();
      break;
    }
    // Byte 3 is what Ctrl-C sends. The password prompt clears ECHO but leaves signal handling on,
    // so the terminal turns the byte into SIGINT instead of passing it on as input.
    process.type(step.interrupt ? "\x03" : step.line + "\n");
  }
  TerminalResult result;
  // The exit is awaited before the screen is copied, so that output written after the last step is
  // part of the result.
  result.exit_code = process.wait_exit();
  result.screen = process.out();
  // The terminal outlives the program while our side is open; our side reports its settings.
  termios settings;
  // If the settings cannot be read the answer is false, so a broken terminal fails an expectation
  // of echo instead of passing it.
  result.echo_at_end =
      ::tcgetattr(process.terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  return result;
}

// Takes the address straight from the JSON file, without a password and without kordan-cli, which
// gives the tests a value to hold the program's output against. A missing member throws.
std::string stored_address(const std::string& wallet_file) {
  return json::parse(read_file(wallet_file)).at("address").get<std::string>();
}

// The steps build on each other: carol is created first, and the later unlocking, interrupt and
// wrong-password runs use her wallet.
TEST(CliWalletTest, PasswordsTypedOnTheTerminalAreNotEchoed) {
  ScratchDir home;
  const std::string dir = home / "wallets";
  // No password variable is set here, so the program has to ask on the terminal.
  const Environment environment{{"HOME", home.path}};
  const std::string typed = "typed-secret-42";

  const TerminalResult created =
      cli_on_terminal({"wallet", "create", "carol", "--dir", dir}, environment,
                      {{"Password for the new wallet 'carol': ", typed},
                       {"Type the same password again: ", typed}});
  EXPECT_EQ(created.exit_code, 0) << created.screen;
  // Echoed typing would land on the same screen as the output, so the absence of the password
  // shows that echo was off at both prompts.
  EXPECT_FALSE(contains(created.screen, typed)) << created.screen;
  const std::string address = stored_address(dir + "/wallet_carol.json");
  EXPECT_TRUE(contains(created.screen, "address: " + address)) << created.screen;

  const TerminalResult shown =
      cli_on_terminal({"wallet", "address", "carol", "--dir", dir}, environment,
                      {{"Password for wallet 'carol': ", typed}});
  // Unlocking with the typed text shows that the wallet was encrypted with just that password,
  // without the Enter that ended the line.
  EXPECT_EQ(shown.exit_code, 0) << shown.screen;
  EXPECT_FALSE(contains(shown.screen, typed));
  EXPECT_TRUE(contains(shown.screen, address));

  struct Refusal {
    const char* first;
    const char* second;
    const char* message;
  } refusals[] = {{"typed-secret-42", "typed-secret-43", "Passwords don't match."},
                  {"short", "short", "Use a password with at least 8 characters."}};
  // Both cases wait for the second prompt, so a password that is too short is refused after it was
  // typed twice, not after the first time.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    const TerminalResult refused =
        cli_on_terminal({"wallet", "create", "dave", "--dir", dir}, environment,
                        {{"Password for the new wallet 'dave': ", r.first},
                         {"Type the same password again: ", r.second}});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(contains(refused.screen, r.message)) << refused.screen;
  }
  // The refused attempts for dave must leave neither a wallet nor a temporary file behind.
  EXPECT_EQ(entries_of(dir), std::vector<std::string>{"wallet_carol.json"});

  // Ctrl-C at the prompt ends the program with echo back on.
  const TerminalResult interrupted =
      cli_on_terminal({"wallet", "address", "carol", "--dir", dir}, environment,
                      {{"Password for wallet 'carol': ", "", /*interrupt=*/true}});
  // The signal handler puts the terminal back, restores the default action and raises the signal
  // again. The process therefore dies from SIGINT and has no exit code of its own.
  EXPECT_EQ(interrupted.exit_code, -1) << interrupted.screen;
  EXPECT_TRUE(interrupted.echo_at_end);
  // The same must hold after a normal end, where the prompt code itself puts the settings back and
  // not the signal handler.
  EXPECT_TRUE(shown.echo_at_end);

  const TerminalResult wrong =
      cli_on_terminal({"wallet", "address", "carol", "--dir", dir}, environment,
                      {{"Password for wallet 'carol': ", "nope-nope"}});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_TRUE(contains(wrong.screen, "Incorrect password.")) << wrong.screen;
}

// Uses one home folder from start to end: erin's wallet is created once, then read, protected
// against a second create, edited and listed.
TEST(CliWalletTest, ScriptsGiveThePasswordByFileOrEnvironment) {
  ScratchDir home;
  // The line end belongs to the file and not to the password: the wallet made from this file is
  // opened further down with the bare text from the environment.
  write_file(home / "password", kPassword + "\n");
  // Group and other bits must be clear, or the program would refuse the file as readable by
  // others.
  ASSERT_EQ(::chmod((home / "password").c_str(), 0600), 0);
  const Environment plain{{"HOME", home.path}};

  // No terminal and no password given: a clear refusal, not a hang.
  const ProgramResult untold = cli({"wallet", "create", "erin"}, plain);
  // Without a terminal /dev/tty cannot be opened, and the program reports this as a usage error,
  // exit code 2, with both other ways to give the password.
  EXPECT_EQ(untold.exit_code, 2);
  EXPECT_TRUE(contains(untold.err,
                       "no terminal to ask for the wallet password: use --password-file FILE or "
                       "KORDAN_WALLET_PASSWORD"))
      << untold.err;

  // The default folder is $HOME/.kordanchain.
  const ProgramResult created =
      cli({"wallet", "create", "erin", "--password-file", home / "password"}, plain);
  // Fatal, because the steps below read and edit this wallet file.
  ASSERT_EQ(created.exit_code, 0) << created.err;
  const std::string address = stored_address(home / ".kordanchain/wallet_erin.json");
  EXPECT_EQ(created.out, "created wallet 'erin' at " + home.path +
                             "/.kordanchain/wallet_erin.json\naddress: " + address + "\n");

  const ProgramResult shown = cli({"wallet", "address", "erin"},
                                  {{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  // The address stands alone on standard output, so a script can capture it without parsing.
  EXPECT_EQ(shown.out, address + "\n");

  const ProgramResult again = cli({"wallet", "create", "erin"},
                                  {{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}});
  // An existing name is refused even with the right password. Overwriting would destroy the key,
  // and the edit below would no longer find the address it looks for.
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_TRUE(contains(again.err, "A wallet named 'erin' already exists at ")) << again.err;

  const ProgramResult missing = cli({"wallet", "address", "frank"}, plain);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(contains(
      missing.err,
      "Wallet 'frank' not found at " + home.path +
          "/.kordanchain/wallet_frank.json. Create one with: kordan-cli wallet create frank"))
      << missing.err;

  // An edited address is caught by unlocking, never shown.
  std::string file = read_file(home / ".kordanchain/wallet_erin.json");
  // The replacement has the same length, 3 + 40 = 43 characters, and the form of a real address. A
  // check of the form alone would let it pass; comparing it with the key does not.
  file.replace(file.find(address), address.size(), "KRD" + std::string(40, '0'));
  write_file(home / ".kordanchain/wallet_erin.json", file);
  const ProgramResult edited = cli({"wallet", "address", "erin"},
                                   {{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}});
  EXPECT_EQ(edited.exit_code, 1);
  // Standard output has to stay empty, or a script would take the false address for the wallet's
  // own.
  EXPECT_EQ(edited.out, "");
  EXPECT_TRUE(contains(edited.err, "Wallet address doesn't match the key -- corrupted file?"))
      << edited.err;

  // Listing needs no password, and erin still appears although the address in the file no longer
  // fits the key.
  const ProgramResult listed = cli({"wallet", "list"}, plain);
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_EQ(listed.out, "erin\n");
  const ProgramResult empty = cli({"wallet", "list", "--dir", home / "none"}, plain);
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, "");
  // The notice goes to standard error, so a script that reads the list gets no line at all instead
  // of a false name.
  EXPECT_EQ(empty.err, "no wallets in " + home.path + "/none\n");
}

TEST(CliArgumentsTest, BadArgumentsExitWithTwoBeforeAnythingHappens) {
  ScratchDir home;
  // The password is at hand, so no case can fail merely for lack of one. The wallet "a" does not
  // exist, which would give exit code 1 if a command got as far as opening it.
  const Environment environment{{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}};
  // No server is expected at this address. A command that slipped past the argument checks would
  // fail to connect and exit with 1 instead of 2.
  const std::string node = "https://127.0.0.1:9";
  // Well formed, so that the cases with a bad amount are refused for the amount and not for the
  // recipient.
  const std::string bob = "KRD" + std::string(40, 'b');
  struct Case {
    // Never empty, since the trace message below reads the first word.
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"wallet"},
       "wallet needs one of: create NAME, list, address NAME, passwd NAME, phrase NAME, restore "
       "NAME, import NAME"},
      {{"wallet", "create"}, "missing argument"},
      {{"wallet", "create", "a", "b"}, "unexpected argument \"b\""},
      {{"wallet", "create", ""}, "Name can't be empty."},
      {{"wallet", "create", "../up"}, "Wallet names can't contain '/' or '\\'."},
      {{"wallet", "create", "x", "--password", "hunter22"},
       "--password is not accepted: other users can read command lines. Use --password-file FILE, "
       "the variable "
       "KORDAN_WALLET_PASSWORD or type it when asked"},
      {{"wallet", "list", "--colour", "red"}, "unknown option --colour"},
      {{"balance", "--node", node}, "--wallet is required"},
      {{"balance", "--wallet", "a"}, "--node is required"},
      {{"balance", "--wallet", "a", "--node", "http://127.0.0.1:9"},
       "--node needs a node's https:// address, not \"http://127.0.0.1:9\""},
      {{"history", "--wallet", "a", "--node", "https://pool.example.net/"},
       "--node names a pool (\"https://pool.example.net\"); balances, history and transfers go to "
       "a node"},
      {{"send", "--wallet", "a", "--node", node, "--to", bob, "--amount", "abc"},
       "invalid amount: \"abc\" is not a number; write a plain decimal number such as 1.5 or "
       "2e-3"},
      {{"send", "--wallet", "a", "--node", node, "--to", bob, "--amount", "1,5"},
       "invalid amount: write it with a point for decimals and no thousands separators, as in 1.5 "
       "(not \"1,5\")"},
      {{"send", "--wallet", "a", "--node", node, "--to", bob, "--amount", "1e999"},
       "invalid amount: at most 10000000000 KRDN"},
      {{"send", "--wallet", "a", "--node", node, "--to", bob, "--amount", "-2"},
       "invalid amount: the amount must be more than zero"},
      {{"send", "--wallet", "a", "--node", node, "--to", "nobody", "--amount", "1"},
       "invalid recipient: \"nobody\" is neither an address (KRD followed by 40 lower-case "
       "hexadecimal digits) nor a local wallet or contact"},
      {{"send", "--wallet", "a", "--node", node, "--to", "", "--amount", "1"},
       "invalid recipient: enter an address (KRD followed by 40 hexadecimal digits), a wallet name "
       "or a contact"},
      {{"wallet", "passwd"}, "missing argument"},
      {{"contact", "add", "bob", "KRD123"},
       "\"KRD123\" is not an address (KRD followed by 40 lower-case hexadecimal digits)"},
      {{"contact", "add", bob, bob}, "A contact name can't be an address."},
      {{"contact", "remove", "nobody"}, "no contact named 'nobody'"},
      {{"send", "--wallet", "a", "--node", node, "--amount", "1"}, "--to is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " ... " + c.error);
    const ProgramResult result = cli(c.words, environment);
    EXPECT_EQ(result.exit_code, 2);
    // The added line end makes the expected text the end of its line. What stands before it, such
    // as the program and command name, is left open.
    EXPECT_TRUE(contains(result.err, c.error + "\n")) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // Nothing was made on the way.
  EXPECT_TRUE(entries_of(home.path).empty());
}

// A devnet whose genesis funds the wallet "alice"; "bob" starts empty.
struct FundedDevnet {
  // Must stay the first member: the initialisers of dir and scripted read it. Members are
  // destroyed in reverse order, so the devnet object goes before the folder.
  ScratchDir home;
  std::string dir = home / ".kordanchain";
  Environment scripted{{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}};
  std::string alice, bob;
  devnet_testing::DevnetProcess devnet;

  // The order is fixed by the data: the wallets come first because the devnet needs alice's
  // address for its genesis, and the CA path is known only once the devnet has started.
  FundedDevnet() {
    for (const char* name : {"alice", "bob"}) {
      const ProgramResult created = cli({"wallet", "create", name}, scripted);
      // GoogleTest's fatal assertions cannot be used in a constructor. The exception ends the test
      // instead and carries the program's own error text.
      if (created.exit_code != 0) throw std::runtime_error(created.err);
    }
    alice = trimmed(cli({"wallet", "address", "alice"}, scripted).out);
    bob = trimmed(cli({"wallet", "address", "bob"}, scripted).out);
    // The --fund value is an address and an amount joined by a colon; 100 here shows up as a
    // balance of 100.0000 KRDN.
    devnet = devnet_testing::start_devnet(
        {"--difficulty", "20", "--block-interval", "1", "--fund", alice + ":100"});
    // From here on commands run with scripted accept the devnet's certificate. Wallet creation
    // above needed no network and ran without it.
    scripted["KORDAN_EXTRA_CA_FILE"] = devnet.ca_path;
  }

  // For commands that talk to the node. Contact commands work on local files and go through cli
  // directly, without the added --node.
  ProgramResult run(std::vector<std::string> words) const {
    words.insert(words.end(), {"--node", devnet.url});
    return cli(words, scripted);
  }
};

TEST(CliAccountTest, KrdnMovesFromAFundedWalletToAnotherByName) {
  FundedDevnet net;

  const ProgramResult balance = net.run({"balance", "--wallet", "alice"});
  EXPECT_EQ(balance.exit_code, 0) << balance.err;
  EXPECT_EQ(balance.out, "Address: " + net.alice +
                             "\nBalance: 100.0000 KRDN\nSpendable: 100.0000\nBlocks mined: 0\n");
  // Compared as a whole, so any further message on standard error fails the test, not just a
  // missing warning.
  EXPECT_EQ(balance.err, kTrustWarning + net.devnet.ca_path +
                             " (KORDAN_EXTRA_CA_FILE); meant for private test networks only\n");
  const ProgramResult quiet = net.run({"history", "--wallet", "bob"});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "no transactions yet.\n");

  // With --yes there is no question, and the command returns after it has seen the confirmation,
  // so the balances below can be read at once without polling.
  const ProgramResult sent =
      net.run({"send", "--wallet", "alice", "--to", "bob", "--amount", "2.5", "--yes"});
  EXPECT_EQ(sent.exit_code, 0) << sent.err;
  EXPECT_TRUE(contains(sent.out, "Sending 2.5 KRDN plus a fee of 0.01 KRDN\n  from " + net.alice +
                                     " (alice)\n  to   " + net.bob + " (bob)\n"))
      << sent.out;
  EXPECT_TRUE(contains(
      sent.out, "\naccepted into mempool, waiting for confirmation...\nCONFIRMED in block #"))
      << sent.out;

  const ProgramResult received = net.run({"balance", "--wallet", "bob"});
  EXPECT_TRUE(contains(received.out, "Balance: 2.5000 KRDN\n")) << received.out;
  // The history shortens an address to 14 characters, KRD and 11 digits. The recipient sees the
  // plain 2.5; the fee does not reduce what arrives.
  const ProgramResult bob_history = net.run({"history", "--wallet", "bob"});
  EXPECT_TRUE(
      contains(bob_history.out, "  +2.5000  Received from " + net.alice.substr(0, 14) + "...\n"))
      << bob_history.out;
  // The sender's entry includes the fee: 2.5 + 0.01 = 2.51.
  const ProgramResult alice_history = net.run({"history", "--wallet", "alice"});
  EXPECT_TRUE(contains(alice_history.out, "  -2.5100  Sent to " + net.bob.substr(0, 14) + "...\n"))
      << alice_history.out;
  const ProgramResult left = net.run({"balance", "--wallet", "alice"});
  // 100 - 2.5 - 0.01 = 97.49, so the fee was taken once and from the sender.
  EXPECT_TRUE(contains(left.out, "Balance: 97.4900 KRDN\n")) << left.out;

  // The same history for a spreadsheet: whole addresses, UTC times, CR LF line ends.
  const ProgramResult csv = net.run({"history", "--wallet", "alice", "--csv"});
  EXPECT_EQ(csv.exit_code, 0) << csv.err;
  // Searching backwards from position 0 can match at the very start only, so this tests for a
  // prefix: the column names must be the first line.
  EXPECT_EQ(csv.out.rfind("timestamp,amount,direction,counterparty,block,details\r\n", 0), 0u)
      << csv.out;
  // The row must follow a line end and close the output with CR LF. The amount is the same 2.51 as
  // on the screen, but without padding zeros, and the counterparty is written in full.
  EXPECT_TRUE(std::regex_search(
      csv.out,
      std::regex("\r\n20[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z,-2.51,sent," +
                 net.bob + ",[0-9]+,Sent to " + net.bob.substr(0, 14) + "\\.\\.\\.\r\n$")))
      << csv.out;
}

// Whatever the form of a refused amount or recipient, --yes included: exit 2 before the password
// is asked, and the devnet's ledger does not move (alice's balance and nonce, bob's balance).
TEST(CliAccountTest, RefusedAmountsAndRecipientsSendNothing) {
  FundedDevnet net;
  // Two real queries joined into one text. Comparing it before and after the refusals catches a
  // change on either side of a transfer.
  const auto ledger = [&] {
    return net.run({"balance", "--wallet", "alice"}).out +
           net.run({"balance", "--wallet", "bob"}).out;
  };
  const std::string before = ledger();
  // Without this check two failed queries could give equal texts, and the comparison at the end
  // would pass without having seen a balance.
  ASSERT_TRUE(contains(before, "Balance: 100.0000 KRDN\n")) << before;
  struct Case {
    // One half of each case is good: bob is a valid recipient wherever the amount is bad, and 1 is
    // a valid amount wherever the recipient is bad. The refusal can thus be put down to a single
    // cause. 1e11 is ten times the largest amount allowed, and bob's address with a 0 added has 41
    // digits.
    std::string to, amount;
  } cases[] = {
      {"bob", "1,5"},
      {"bob", "0x10"},
      {"bob", "1e1nan"},
      {"bob", "  1.5xyz"},
      {"bob", "inf"},
      {"bob", "nan"},
      {"bob", ""},
      {"bob", "0"},
      {"bob", "-1"},
      {"bob", "0.000000001"},
      {"bob", "1e11"},
      {"bob", "1 000"},
      {"", "1"},
      {"KRD123", "1"},
      {"nobody", "1"},
      {net.bob + "0", "1"},
      {"KRD" + std::string(40, 'B'), "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--to '" + c.to + "' --amount '" + c.amount + "'");
    const ProgramResult refused =
        net.run({"send", "--wallet", "alice", "--to", c.to, "--amount", c.amount, "--yes"});
    // Exit code 2 marks a bad argument; a refusal that came from the node or the balance check
    // would give 1.
    EXPECT_EQ(refused.exit_code, 2) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.err, "invalid amount: ") ||
                contains(refused.err, "invalid recipient: "))
        << refused.err;
    // The C++ library can put the name of its number parser, stod, into the exception text. The
    // user must get the program's own wording instead of that.
    EXPECT_FALSE(contains(refused.err, "stod")) << refused.err;
    EXPECT_EQ(refused.out, "");
  }
  EXPECT_EQ(ledger(), before);
}

// Contacts stand for their address in send --to, after the same check; the book is owner-only.
TEST(CliAccountTest, ContactsAreKeptBesideTheWalletsAndSendByName) {
  FundedDevnet net;
  const ProgramResult added = cli({"contact", "add", "Bobby B", net.bob}, net.scripted);
  EXPECT_EQ(added.exit_code, 0) << added.err;
  // The same name with a different address must not redirect later transfers. The listing below
  // still shows bob's address.
  const ProgramResult again = cli({"contact", "add", "Bobby B", net.alice}, net.scripted);
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_TRUE(contains(again.err, "A contact named 'Bobby B' already exists.")) << again.err;
  struct stat info {};
  ASSERT_EQ(::stat((net.dir + "/contacts.json").c_str(), &info), 0);
  // Exact equality: an extra bit for group or others fails, and so does a missing one for the
  // owner.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(cli({"contact", "list"}, net.scripted).out, net.bob + "  Bobby B\n");

  const ProgramResult sent =
      net.run({"send", "--wallet", "alice", "--to", "Bobby B", "--amount", "1.25", "--yes"});
  EXPECT_EQ(sent.exit_code, 0) << sent.out << sent.err;
  EXPECT_TRUE(contains(sent.out, "  to   " + net.bob + " (Bobby B)\n")) << sent.out;
  // 1.25 arrives in full at bob's wallet, which shows that the contact name led to the stored
  // address.
  EXPECT_TRUE(contains(net.run({"balance", "--wallet", "bob"}).out, "Balance: 1.2500 KRDN\n"));

  EXPECT_EQ(cli({"contact", "remove", "Bobby B"}, net.scripted).exit_code, 0);
  EXPECT_EQ(cli({"contact", "list"}, net.scripted).out, "");
  const ProgramResult gone =
      net.run({"send", "--wallet", "alice", "--to", "Bobby B", "--amount", "1", "--yes"});
  // A removed name is again an unknown recipient, a bad argument with exit code 2.
  EXPECT_EQ(gone.exit_code, 2);

  // A book someone else wrote is read as outside text.
  write_file(net.dir + "/contacts.json", R"({"contacts": [{"name": "x", "address": "KRDnope"}]})");
  const ProgramResult damaged = cli({"contact", "list"}, net.scripted);
  // The arguments are fine and the stored data is not, hence 1 and not 2.
  EXPECT_EQ(damaged.exit_code, 1);
  EXPECT_TRUE(contains(damaged.err, "contacts.json is damaged: \"KRDnope\" is not an address"))
      << damaged.err;
}

// The new password opens the wallet and the old one no longer does, for OpenSSL's own reader too;
// the address and every other member stay.
TEST(CliWalletTest, PasswordChangeReEncryptsTheKeyInPlace) {
  ScratchDir home;
  const std::string dir = home / "wallets";
  // Not const, because the password variables are added and changed as the test goes on.
  Environment environment{{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}};
  ASSERT_EQ(cli({"wallet", "create", "carol", "--dir", dir}, environment).exit_code, 0);
  const std::string file = dir + "/wallet_carol.json";
  // Kept as parsed JSON, so the comparisons below look at the members and not at spacing or order
  // in the file.
  const json before = json::parse(read_file(file));

  // Five characters against a minimum of eight. The refusal has to come before the file is
  // written, which the comparison below checks.
  environment["KORDAN_NEW_WALLET_PASSWORD"] = "short";
  const ProgramResult weak = cli({"wallet", "passwd", "carol", "--dir", dir}, environment);
  EXPECT_EQ(weak.exit_code, 1);
  EXPECT_TRUE(contains(weak.err, "Use a password with at least 8 characters.")) << weak.err;
  EXPECT_EQ(json::parse(read_file(file)), before);

  // Runs with HOME alone, so that all three passwords are asked for; the variables in environment
  // would answer in place of the terminal.
  const TerminalResult typed =
      cli_on_terminal({"wallet", "passwd", "carol", "--dir", dir}, {{"HOME", home.path}},
                      {{"Current password for wallet 'carol': ", kPassword},
                       {"New password for wallet 'carol': ", "a new secret"},
                       {"Type the same password again: ", "a new secret"}});
  EXPECT_EQ(typed.exit_code, 0) << typed.screen;
  EXPECT_FALSE(contains(typed.screen, "a new secret")) << typed.screen;

  const json after = json::parse(read_file(file));
  // The encrypted key must really differ. The loop after it makes sure that the identity of the
  // wallet does not change with it.
  EXPECT_NE(after["encrypted_private_key_pem"], before["encrypted_private_key_pem"]);
  for (const char* member : {"address", "name", "public_key_hex"})
    EXPECT_EQ(after[member], before[member]) << member;
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Replacing a file can give it new mode bits, so they are checked again after the change.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(entries_of(dir), std::vector<std::string>{"wallet_carol.json"});

  // The key block goes into a file of its own, so that OpenSSL can judge it without any of the
  // wallet code.
  write_file(home / "key.pem", after["encrypted_private_key_pem"].get<std::string>());
  write_file(home / "new", "a new secret\n");
  write_file(home / "old", kPassword + "\n");
  // OpenSSL takes the first line of the named file as the password. With -noout it decrypts the
  // key but prints nothing, and its exit code tells whether the password fitted.
  const std::string in = "pkey -in " + shell_quoted(home / "key.pem") + " -noout -passin file:";
  EXPECT_EQ(run_openssl(in + shell_quoted(home / "new")), 0);
  EXPECT_NE(run_openssl(in + shell_quoted(home / "old")), 0);

  // environment still holds the old password, since the change was made on the terminal with
  // variables of its own.
  const ProgramResult old_refused = cli({"wallet", "address", "carol", "--dir", dir}, environment);
  EXPECT_EQ(old_refused.exit_code, 1);
  EXPECT_TRUE(contains(old_refused.err, "Incorrect password.")) << old_refused.err;
  environment["KORDAN_WALLET_PASSWORD"] = "a new secret";
  const ProgramResult opened = cli({"wallet", "address", "carol", "--dir", dir}, environment);
  EXPECT_EQ(trimmed(opened.out), before["address"].get<std::string>());
}

TEST(CliAccountTest, TransfersThatDoNotGoThrough) {
  // The runs share one ledger and their order matters: bob must still be at zero when his balance
  // is read, and each injected fault is removed before the next step that needs the node to work.
  FundedDevnet net;

  // Asked, and not confirmed: nothing is sent.
  const TerminalResult declined = cli_on_terminal(
      {"send", "--wallet", "alice", "--to", net.bob, "--amount", "1", "--node", net.devnet.url},
      net.scripted, {{"Send? [y/N] ", "n"}});
  EXPECT_EQ(declined.exit_code, 1);
  EXPECT_TRUE(contains(declined.screen, "not sent")) << declined.screen;
  // Without --yes and with empty standard input the question meets end of file, which has to count
  // as a no.
  const ProgramResult unanswered =
      net.run({"send", "--wallet", "alice", "--to", net.bob, "--amount", "1"});
  EXPECT_EQ(unanswered.exit_code, 1);
  EXPECT_TRUE(contains(unanswered.out, "Send? [y/N] \nnot sent\n")) << unanswered.out;

  // Bob has nothing: the client refuses before posting.
  const ProgramResult poor =
      net.run({"send", "--wallet", "bob", "--to", "alice", "--amount", "1", "--yes"});
  EXPECT_EQ(poor.exit_code, 1);
  EXPECT_TRUE(contains(poor.out, "\ninsufficient spendable balance\n")) << poor.out;

  // The node answers each transfer with status 500 until the fault is switched off below. Left on,
  // it would also break the patient transfer further down.
  devnet_testing::set_fault(net.devnet, "http_500", true, "/submit_transfer");
  const ProgramResult failed =
      net.run({"send", "--wallet", "alice", "--to", "bob", "--amount", "1", "--yes"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_TRUE(contains(failed.out, "\nsend failed: HTTP status 500: busy\n")) << failed.out;
  devnet_testing::set_fault(net.devnet, "http_500", false, "/submit_transfer");

  const ProgramResult unchanged = net.run({"balance", "--wallet", "bob"});
  // Covers the attempts so far in one look: declined, unanswered, unfunded and failed, none of
  // which may have moved anything.
  EXPECT_TRUE(contains(unchanged.out, "Balance: 0.0000 KRDN\n")) << unchanged.out;

  // The node is away while the transfer waits: the watch goes on and sees it once it is back.
  devnet_testing::set_fault(net.devnet, "http_500", true, "/transactions");
  // The command below blocks this thread until the transfer is confirmed, so the fault has to be
  // cleared from another one. Five seconds leave time for the transfer to be accepted and for the
  // watch to meet the error.
  std::thread healer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    devnet_testing::set_fault(net.devnet, "http_500", false, "/transactions");
  });
  const ProgramResult patient =
      net.run({"send", "--wallet", "alice", "--to", "bob", "--amount", "1", "--yes"});
  // Joined before the results are checked; destroying a thread that is still joinable would end
  // the whole test program.
  healer.join();
  EXPECT_EQ(patient.exit_code, 0) << patient.out << patient.err;
  EXPECT_TRUE(contains(
      patient.out, "\naccepted into mempool, waiting for confirmation...\nCONFIRMED in block #"))
      << patient.out;

  const ProgramResult wrong = cli({"balance", "--wallet", "alice", "--node", net.devnet.url},
                                  {{"HOME", net.home.path},
                                   {"KORDAN_WALLET_PASSWORD", "not the password"},
                                   {"KORDAN_EXTRA_CA_FILE", net.devnet.ca_path}});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_TRUE(contains(wrong.err, "kordan-cli balance: Incorrect password.\n")) << wrong.err;

  // Without the devnet's CA its certificate is not trusted.
  const ProgramResult untrusted =
      cli({"balance", "--wallet", "alice", "--node", net.devnet.url},
          {{"HOME", net.home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}});
  EXPECT_EQ(untrusted.exit_code, 1);
  EXPECT_TRUE(contains(untrusted.err, "balance: HTTP request failed: ")) << untrusted.err;
  // With no extra CA set there must be no warning either, or it would appear to every user.
  EXPECT_FALSE(contains(untrusted.err, kTrustWarning));

  // Copied before the devnet is stopped, so the last commands have the address whatever stopping
  // does to net.devnet. They use cli instead of net.run for the same reason.
  const std::string url = net.devnet.url;
  devnet_testing::stop_devnet(net.devnet);
  const ProgramResult away = cli({"history", "--wallet", "alice", "--node", url}, net.scripted);
  EXPECT_EQ(away.exit_code, 1);
  EXPECT_TRUE(
      contains(away.err, "kordan-cli history: HTTP request failed: Couldn't connect to server\n"))
      << away.err;
  // A second command against the stopped node: balance has to report the lost connection just as
  // history does.
  const ProgramResult away_balance =
      cli({"balance", "--wallet", "alice", "--node", url}, net.scripted);
  EXPECT_EQ(away_balance.exit_code, 1);
  EXPECT_TRUE(
      contains(away_balance.err, "balance: HTTP request failed: Couldn't connect to server\n"))
      << away_balance.err;
}

// A node that refuses every transfer with its reason.
TEST(CliAccountTest, ARefusedTransferShowsTheNodesReason) {
  // Uses a small HTTPS server of its own in place of the devnet, so that the test decides the
  // wording of the refusal.
  ScratchDir home;
  const Environment scripted{{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}};
  ASSERT_EQ(cli({"wallet", "create", "alice"}, scripted).exit_code, 0);

  const test_tls::TestCa ca = test_tls::make_test_ca("Kordan CLI test CA");
  // The server's certificate is issued by the test CA, whose own certificate is given to
  // kordan-cli below. Without that link the TLS connection would fail before any route is reached.
  test_tls::HttpsTestServer node(test_tls::issue_server_identity(ca));
  // A balance of 10 covers the amount of 1 and the fee. With less, the client would refuse by
  // itself and never post the transfer.
  node.http.Get(R"(/balance/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"balance": 10, "nonce": 3, "blocks_mined": 0})", "application/json");
  });
  node.http.Post("/submit_transfer", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"accepted": false, "reason": "recipient is on holiday"})",
                    "application/json");
  });
  node.start();
  // Named and kept to the end of the test, because each kordan-cli run is handed its path.
  const test_tls::TemporaryFile ca_file("ca.pem", ca.certificate_pem);

  Environment trusting = scripted;
  trusting["KORDAN_EXTRA_CA_FILE"] = ca_file.path;
  const ProgramResult refused = cli({"send", "--wallet", "alice", "--node", node.base_url(), "--to",
                                     "KRD" + std::string(40, 'b'), "--amount", "1", "--yes"},
                                    trusting);
  EXPECT_EQ(refused.exit_code, 1);
  // The HTTP exchange itself succeeds here. The refusal is in the JSON body, so it is reported as
  // REJECTED and not as a failed send.
  EXPECT_TRUE(contains(refused.out, "\nREJECTED: recipient is on holiday\n")) << refused.out;

  // A CA file that was asked for and cannot be used must stop the command, naming the variable,
  // instead of letting it go on without the file.
  trusting["KORDAN_EXTRA_CA_FILE"] = home / "no-such-ca.pem";
  const ProgramResult unusable =
      cli({"balance", "--wallet", "alice", "--node", node.base_url()}, trusting);
  EXPECT_EQ(unusable.exit_code, 1);
  EXPECT_TRUE(contains(unusable.err, "KORDAN_EXTRA_CA_FILE")) << unusable.err;
}

// A node that sends escape sequences wherever it sends text: nothing of them reaches the
// terminal, and a long error page is cut.
TEST(CliAccountTest, NodeTextsArePrintedWithoutTheirControlCharacters) {
  ScratchDir home;
  const Environment scripted{{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}};
  ASSERT_EQ(cli({"wallet", "create", "alice"}, scripted).exit_code, 0);
  // The history entry below has to pay this address, or it would not belong to alice's wallet.
  const std::string alice = stored_address(home / ".kordanchain/wallet_alice.json");

  const test_tls::TestCa ca = test_tls::make_test_ca("Kordan CLI test CA");
  test_tls::HttpsTestServer node(test_tls::issue_server_identity(ca));
  // JSON texts are UTF-8, so the single byte 0x9B can come only in a body that is not JSON.
  const std::string csi =
      "\x1b[1A\x1b[2K\xc2\x9b"
      "2K";
  node.http.Get(R"(/balance/.*)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(json{{"balance", 10}, {"nonce", 3}, {"blocks_mined", 0}, {"token", csi}}.dump(),
                    "application/json");
  });
  node.http.Get("/transactions", [&](const httplib::Request&, httplib::Response& res) {
    // A payment from a sender whose address begins with the control sequences, so that the
    // received line in the history has to print text chosen by the node.
    const json list = json::array({{{"index", 1},
                                    {"timestamp", 1.7e9},
                                    {"transfer",
                                     {{"from_address", csi + "KRDfake"},
                                      {"recipients", {{{"address", alice}, {"amount", 1}}}}}}}});
    res.set_content(list.dump(), "application/json");
  });
  node.http.Post("/submit_transfer", [&](const httplib::Request&, httplib::Response& res) {
    // An error status with a plain-text body: the client shows such a body in its message, and
    // this one is over 100000 bytes long.
    res.status = 500;
    res.set_content(csi +
                        "\x9b"
                        "2KCONFIRMED in block #1\n" +
                        std::string(100000, 'x'),
                    "text/plain");
  });
  node.start();
  const test_tls::TemporaryFile ca_file("ca.pem", ca.certificate_pem);
  Environment trusting = scripted;
  trusting["KORDAN_EXTRA_CA_FILE"] = ca_file.path;

  const std::vector<std::vector<std::string>> commands = {
      {"balance", "--wallet", "alice", "--node", node.base_url()},
      {"history", "--wallet", "alice", "--node", node.base_url()},
      {"send", "--wallet", "alice", "--node", node.base_url(), "--to", "KRD" + std::string(40, 'b'),
       "--amount", "1", "--yes"},
  };
  for (const auto& words : commands) {
    const ProgramResult result = cli(words, trusting);
    const std::string shown = result.out + result.err;
    // Cut to 400 characters, so that a failure does not flood the test log with the long page.
    SCOPED_TRACE(words[0] + ": " + shown.substr(0, 400));
    EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    // Finds the lone byte and also the second byte of the UTF-8 pair C2 9B, which some terminals
    // read as the start of a control sequence, just like ESC and a bracket.
    EXPECT_EQ(shown.find('\x9b'), std::string::npos);
    // The bound covers both outputs together and shows that the long error page was cut and not
    // merely filtered.
    EXPECT_LT(shown.size(), 2000u);
  }
  // Index 2 is the send command, so the order of the list above matters.
  const ProgramResult sent = cli(commands[2], trusting);
  // Each ESC becomes one question mark, the UTF-8 pair C2 9B becomes one, the lone 9B another and
  // the line end after #1 the last. The false CONFIRMED thus stays inside the error line and
  // cannot pass for a line of its own.
  EXPECT_TRUE(contains(sent.out,
                       "send failed: HTTP status 500: ?[1A?[2K?2K?2KCONFIRMED in block "
                       "#1?xxx"))
      << sent.out;
}

// Whoever can write the wallet folder could swap a wallet file for their own.
TEST(CliWalletTest, FoldersOthersCanChangeAreRefusedAndReadableOnesWarnedAbout) {
  ScratchDir home;
  const std::string dir = home / "wallets";
  const Environment scripted{{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}};
  ASSERT_EQ(cli({"wallet", "create", "alice", "--dir", dir}, scripted).exit_code, 0);
  const std::string refused = "can be changed by other users";
  const std::string warned = "WARNING: other users can read the wallet folder " + dir;
  struct Case {
    mode_t mode;
    int exit_code;
    std::string in_error;  // empty: nothing on standard error
  };
  // Read access for others brings a warning and write access a refusal. The last mode has the
  // sticky bit, which stops others from deleting files there but not from adding new ones, so it
  // is refused as well.
  const Case cases[] = {
      {0700, 0, ""},      {0750, 0, warned},  {0755, 0, warned},
      {0770, 1, refused}, {0702, 1, refused}, {01777, 1, refused},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
    // Printed in decimal: mode 0750 appears as 488.
    SCOPED_TRACE(std::to_string(c.mode));
    const ProgramResult unlocked = cli({"wallet", "address", "alice", "--dir", dir}, scripted);
    EXPECT_EQ(unlocked.exit_code, c.exit_code) << unlocked.err;
    // The mode is part of the wallet name, as in w488, so that an allowed create never meets a
    // wallet from an earlier round.
    const ProgramResult created =
        cli({"wallet", "create", "w" + std::to_string(c.mode), "--dir", dir}, scripted);
    EXPECT_EQ(created.exit_code, c.exit_code) << created.err;
    // Reading and creating must treat the folder alike. An empty expectation asks for a silent
    // standard error, since any text would contain an empty string.
    for (const ProgramResult* result : {&unlocked, &created}) {
      if (c.in_error.empty()) {
        EXPECT_EQ(result->err, "");
      } else {
        EXPECT_TRUE(contains(result->err, c.in_error)) << result->err;
      }
    }
    if (c.exit_code != 0) {  // (allowed, mine would go on mining)
      // Mining is tried only in the refused folders, where it has to stop because of the folder
      // before the unreachable node matters.
      const ProgramResult mined = cli(
          {"mine", "--wallet", "alice", "--dir", dir, "--nodes", "https://127.0.0.1:9"}, scripted);
      EXPECT_EQ(mined.exit_code, 1);
      EXPECT_TRUE(contains(mined.err, refused)) << mined.err;
    }
  }
  ::chmod(dir.c_str(), 0700);
}

TEST(CliWalletTest, APasswordFileMustBeASmallRegularFile) {
  ScratchDir home;
  const std::string fifo_path = home / "password.fifo";
  // Opening a FIFO for reading normally blocks until a writer comes. The program has to notice the
  // kind of file instead of hanging on it.
  test_tls::FifoInTheWay fifo(fifo_path);
  const std::string big = home / "big";
  // 65537 bytes, one more than 64 KiB.
  write_file(big, std::string(64 * 1024 + 1, 'p'));
  for (const std::string& path : {fifo_path, big, home.path}) {
    const ProgramResult result =
        cli({"wallet", "create", "alice", "--password-file", path}, {{"HOME", home.path}});
    EXPECT_EQ(result.exit_code, 1) << path;
    // The three files fail for different reasons, a FIFO, a large file and a folder, so the check
    // stops before the words that name the reason.
    EXPECT_TRUE(contains(result.err, "cannot use the password file " + path + ": it is "))
        << result.err;
  }
  // Like the monitor's token file: a secret others can read is no secret. Refused as a bad
  // argument, before anything is made.
  const std::string shared = home / "shared-password";
  write_file(shared, kPassword + "\n");
  // Group and others may read this one. secret_file_problem prints the mode with four octal
  // digits, which gives the 0644 expected below.
  ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
  const ProgramResult refused =
      cli({"wallet", "create", "alice", "--password-file", shared}, {{"HOME", home.path}});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_TRUE(contains(refused.err, "the password file " + shared +
                                        " must be readable by no one else (mode 0644); chmod 600 " +
                                        shared + "\n"))
      << refused.err;
  EXPECT_FALSE(name_taken(home / ".kordanchain/wallet_alice.json"));
}

// Two programs changing the address book at once both keep their change, and the temporary file a
// killed writer left is removed by the next one.
TEST(CliRaceTest, TwoContactAddsAtOnceKeepBoth) {
  ScratchDir home;
  const std::string dir = home / "wallets";
  // Made beforehand so that the leftover file can be put in, and closed to others so that the
  // folder itself is not refused.
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string leftover = dir + "/.contacts.json.tmp-0123456789abcdef";
  write_file(leftover, "{\"contacts\": [");
  // These processes are started directly and not through cli, so the variables have to be cleared
  // here.
  const Environment environment = isolated({{"HOME", home.path}});
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    // 3 characters for KRD, 40 digits and the closing zero make 44.
    char address[44];
    // Padded with zeros to 40 lower-case hexadecimal digits, the form the address check demands:
    // round 10 gives 39 zeros and an a.
    std::snprintf(address, sizeof address, "KRD%040x", round);
    const std::string first = "first " + std::to_string(round);
    const std::string second = "second " + std::to_string(round);
    CliProcess a({"contact", "add", first, address, "--dir", dir}, environment);
    // Started before the first one is awaited, so that the two can overlap. Waiting in between
    // would turn the race into a plain sequence.
    CliProcess b({"contact", "add", second, address, "--dir", dir}, environment);
    EXPECT_EQ(a.wait_exit(), 0) << a.err();
    EXPECT_EQ(b.wait_exit(), 0) << b.err();
  }
  // 2 * 20 = 40 contacts. If one program wrote back a book it had read before the other's change,
  // that change would be lost and the count would be lower.
  EXPECT_EQ(load_contacts(dir).size(), 2u * kRounds);
  // The address book must be all that remains: the planted leftover is gone, and the 40 writers
  // left nothing of their own.
  EXPECT_EQ(entries_of(dir), std::vector<std::string>{"contacts.json"});
}

// Two password changes from the same old password at once: at most one says it changed the
// password, and the wallet then opens with that one's new password. Each round starts again from
// a key block that is quick to unlock, so only the new key blocks cost a full key derivation.
TEST(CliRaceTest, TwoPasswordChangesAtOnceSucceedAtMostOnce) {
  ScratchDir home;
  const std::string dir = home / "wallets";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string quick = openssl_wallet_file(home.path, "race", kPassword);
  const std::string file = dir + "/wallet_race.json";
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Puts the old password back. After the previous round the wallet opens with a new one, and
    // both programs would be refused.
    write_file(file, quick);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // Different for each program and each round, so the wallet can be matched to the one that
    // reported success.
    const std::string passwords[2] = {"first new password " + std::to_string(round),
                                      "second new password " + std::to_string(round)};
    // Held in an array so that both programs are running before the loop below waits for the
    // first.
    std::unique_ptr<CliProcess> changes[2];
    for (int i = 0; i < 2; ++i)
      changes[i] = std::make_unique<CliProcess>(
          std::vector<std::string>{"wallet", "passwd", "race", "--dir", dir},
          isolated({{"HOME", home.path},
                    {"KORDAN_WALLET_PASSWORD", kPassword},
                    {"KORDAN_NEW_WALLET_PASSWORD", passwords[i]}}));
    int changed = -1, successes = 0;
    for (int i = 0; i < 2; ++i) {
      if (changes[i]->wait_exit() == 0) {
        ++successes, changed = i;
        EXPECT_EQ(changes[i]->out(), "changed the password of wallet 'race'\n");
      } else {
        // Refused when it starts after the other's change, or finds it under the lock.
        const std::string err = changes[i]->err();
        // Either the old password no longer opens the file, or the program unlocked it in time and
        // then found it changed. Both are honest failures that leave the winner's password in
        // place.
        EXPECT_TRUE(contains(err, "Incorrect password.") ||
                    contains(err,
                             "Wallet 'race' was changed by another program meanwhile; its "
                             "password was not changed here. Try again with its current "
                             "password.\n"))
            << err;
      }
    }
    // Requires exactly one success, so two failures are an error too. It is fatal because changed
    // would then still be -1 and the next line would read outside the array.
    ASSERT_EQ(successes, 1);
    // Opened by the wallet library itself, with the password of the program that reported success;
    // the other program must not have overwritten it.
    EXPECT_NO_THROW(load_wallet(dir, "race", passwords[changed]));
  }
}

// A name that is both a wallet and a contact (the wallet made after the contact) sends nowhere:
// the user is asked for the address. Nor is a contact named after a wallet, nor an address in
// capitals taken for a name.
TEST(CliWalletTest, ANameMeansOneRecipient) {
  ScratchDir home;
  const std::string dir = home / "wallets";
  const Environment environment{{"HOME", home.path}, {"KORDAN_WALLET_PASSWORD", kPassword}};
  const std::string bob = "KRD" + std::string(40, 'b');
  // The contact has to come first: once a wallet named bob exists, adding a contact of that name
  // is refused, as the last case shows.
  ASSERT_EQ(cli({"contact", "add", "bob", bob, "--dir", dir}, environment).exit_code, 0);
  const std::string wallet = openssl_wallet_file(home.path, "bob", kPassword);
  // Written straight into the folder, which brings about the clash of names without asking the
  // wallet command to allow it.
  write_file(dir + "/wallet_bob.json", wallet);
  const std::string wallet_address = json::parse(wallet)["address"];
  // Ends with --to, so that sent_to can complete the command by appending the recipient.
  const std::vector<std::string> send = {
      "send",     "--wallet", "bob", "--dir", dir, "--node", "https://127.0.0.1:9",
      "--amount", "1",        "--to"};
  const auto sent_to = [&](const std::string& to) {
    std::vector<std::string> words = send;
    words.push_back(to);
    return cli(words, environment);
  };
  // The commands run while this array is being filled, one after the other in the order written;
  // the loop below only looks at their results.
  struct Case {
    ProgramResult result;
    std::string error;
  } cases[] = {
      {sent_to("bob"), "kordan-cli send: ambiguous recipient: 'bob' is both a local wallet (" +
                           wallet_address + ") and a contact (" + bob +
                           "); enter the address you mean\n"},
      {sent_to("KRD" + std::string(40, 'B')),
       "\"KRD" + std::string(40, 'B') + "\" is not an address as written"},
      {cli({"contact", "add", "Bob", bob, "--dir", dir}, environment),
       "'Bob' is the name of a local wallet (bob); give the contact another name.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A clash of names counts as a bad argument, so the user is told before any connection is
    // tried.
    EXPECT_EQ(c.result.exit_code, 2);
    EXPECT_TRUE(contains(c.result.err, c.error)) << c.result.err;
    EXPECT_EQ(c.result.out, "");
  }
  // The refused Bob, which differs from the wallet's name in its capital letter alone, was not
  // added, and the first contact is unchanged.
  EXPECT_EQ(cli({"contact", "list", "--dir", dir}, environment).out, bob + "  bob\n");
}

}  // namespace
