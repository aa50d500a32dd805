// kordan-cli mine end to end: a real kordan-devnet, a real wallet file, the program in a child
// process, stopped with Ctrl-C.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 (the sanitizer presets) reports std::regex's internal std::function as "may be
// used uninitialized": a known false positive inside libstdc++'s <regex>. Silenced for this file,
// before any header brings <functional> in.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>
#include <signal.h>

#include <httplib.h>

#include "cli/tests/cli_process.h"
#include "cli/tests/miner_setup.h"
#include "devnet/testing/devnet_process.h"
#include "devnet/testing/slow_clients.h"
#include "net/tests/test_environment.h"
#include "net/transport.h"

namespace {

using namespace std::chrono_literals;

// Reads the number after a label in the closing summary, so "  accepted shares   7" gives 7. A
// label that is not there gives 0, the same as a real zero, so a check that expects 0 does not
// prove that the line was printed. The label becomes part of the regex as it stands and must hold
// no regex characters.
std::uint64_t summary_count(const std::string& out, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("  " + label + " +([0-9]+)"))) return 0;
  return std::stoull(m[1]);
}

// Lets the miner run until a share is accepted, stops it, and then compares three accounts of the
// same run: the live lines, the closing summary, and what the devnet reports through its metrics
// and the wallet's balance.
TEST(CliMine, MinesUntilCtrlCAndSummarises) {
  auto devnet = devnet_testing::start_devnet({"--difficulty", "2000", "--block-interval", "0"});
  MinerSetup setup;
  std::vector<std::string> args = setup.args(devnet.url);
  args.insert(args.end(), {"--password-file", setup.password_file});
  // The child is told of the devnet's certificate authority through this variable. The warning it
  // prints for that is checked below.
  CliProcess cli(args, {{"KORDAN_EXTRA_CA_FILE", devnet.ca_path}});

  // The groups are found, accepted, stale and rejected, in that order; the loop over the live
  // lines below reads them by number.
  const std::regex live_counts(
      R"(\| found ([0-9]+): ([0-9]+) accepted, ([0-9]+) stale, ([0-9]+) rejected \| blocks )");
  // Waits for a live line with at least one accepted share rather than for a fixed time; [1-9]
  // keeps "0 accepted" from matching. The checks below for at least one share and one live line
  // depend on this wait.
  ASSERT_TRUE(cli.wait_for(std::regex(R"(\| found [0-9]+: [1-9][0-9]* accepted)"), 60s))
      << cli.out() << cli.err();
  // Ctrl-C is a normal end, so the status is 0. The output is fetched after the exit, when the
  // summary has been written.
  EXPECT_EQ(cli.signal_and_wait(SIGINT), 0) << cli.out() << cli.err();
  std::string out = cli.out();
  EXPECT_NE(out.find("WARNING: also trusting the certificate authorities in " + devnet.ca_path),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("mining for " + setup.wallet.address + " on 2 threads"), std::string::npos)
      << out;
  // A dot does not match a line break in this regex, so the three spans and the attempts must all
  // stand on one live line. The optional k allows for a slow or a fast machine.
  EXPECT_TRUE(std::regex_search(
      out, std::regex(R"(\[ +[0-9]+s\] [0-9.]+ k?H/s 10s, .* 60s, .* 15m \| attempts )")))
      << out;
  EXPECT_NE(out.find("all mining threads have ended"), std::string::npos) << out;
  std::uint64_t shares = summary_count(out, "accepted shares");
  std::uint64_t blocks = summary_count(out, "blocks found");
  EXPECT_GE(shares, 1u) << out;
  // After the stop nothing waits or is in flight: what was found was accepted, stale, rejected,
  // failed or dropped.
  std::smatch m;
  // This summary line holds two numbers, which summary_count cannot read. The assertion ends the
  // test if the line is missing, before the groups of m are used.
  ASSERT_TRUE(std::regex_search(out, m, std::regex("  failed, dropped +([0-9]+), ([0-9]+)")))
      << out;
  const std::uint64_t failed = std::stoull(m[1]), dropped = std::stoull(m[2]);
  const std::uint64_t stale = summary_count(out, "stale solutions");
  const std::uint64_t rejected = summary_count(out, "rejected shares");
  EXPECT_EQ(summary_count(out, "solutions found"), shares + stale + rejected + failed + dropped)
      << out;
  // The live lines count the same solutions as the summary, up to their moment.
  std::uint64_t live_lines = 0;
  // The iterator walks the matches in place, so out and live_counts must stay alive and unchanged
  // during the loop. The default-built one marks the end.
  for (std::sregex_iterator line(out.begin(), out.end(), live_counts), end; line != end; ++line) {
    ++live_lines;
    const std::uint64_t found = std::stoull((*line)[1]), accepted = std::stoull((*line)[2]),
                        live_stale = std::stoull((*line)[3]),
                        live_rejected = std::stoull((*line)[4]);
    // At most, not equal: a live line can be printed while solutions still wait for an answer, or
    // after some failed or were dropped. "found 5: 3 accepted, 1 stale, 0 rejected" is therefore
    // fine, with one solution not yet settled on that line.
    EXPECT_LE(accepted + live_stale + live_rejected, found) << line->str();
    EXPECT_LE(found, summary_count(out, "solutions found")) << line->str();
    EXPECT_LE(accepted, shares) << line->str();
    EXPECT_LE(live_stale, stale) << line->str();
    EXPECT_LE(live_rejected, rejected) << line->str();
  }
  EXPECT_GE(live_lines, 1u) << out;

  // The devnet saw what the miner counted when every answer arrived: its other refusals are the
  // miner's rejections, its stale refusals among the miner's stale solutions.
  test_tls::ScopedTestRoots trust(devnet_testing::read_text_file(devnet.ca_path));
  // A submission that failed on the miner's side may still have reached the devnet and been
  // counted there, so the exact comparison is made only when there were no failures.
  if (failed == 0) {
    httplib::SSLClient client("127.0.0.1", devnet_testing::port_of_url(devnet.url));
    client.set_ca_cert_path(devnet.ca_path.c_str());
    client.enable_server_certificate_verification(true);
    auto answer = client.Get("/metrics");
    ASSERT_TRUE(answer);
    const std::string metrics = answer->body;
    // Reads one outcome's counter from the metrics text. A missing line gives the largest 64-bit
    // value instead of 0, so that it fails the equal and the at-most checks below rather than
    // passing as "none".
    const auto count = [&](const char* outcome) {
      std::smatch found;
      std::regex line(std::string("kordan_devnet_shares_total\\{outcome=\"") + outcome +
                      "\"\\} ([0-9]+)");
      return std::regex_search(metrics, found, line) ? std::stoull(found[1]) : ~0ull;
    };
    EXPECT_EQ(count("accepted"), shares) << metrics;
    EXPECT_EQ(count("rejected"), rejected) << metrics;
    EXPECT_LE(count("stale"), stale) << metrics;
  }

  // The devnet paid what the summary says was found.
  nlohmann::json balance = http_get_json(devnet.url + "/balance/" + setup.wallet.address);
  EXPECT_EQ(balance.at("blocks_mined").get<std::uint64_t>(), blocks);
  // The wallet was made for this run, so its whole balance comes from these blocks at 10 each:
  // three blocks must give 30.0.
  EXPECT_DOUBLE_EQ(balance.at("balance").get<double>(), 10.0 * static_cast<double>(blocks));
}

TEST(CliMine, PasswordTypedOnTheTerminalIsNotEchoed) {
  // A million times the difficulty of the test above, so that no share is expected before the
  // stop. The check for zero accepted shares at the end rests on this.
  auto devnet =
      devnet_testing::start_devnet({"--difficulty", "2000000000", "--block-interval", "0"});
  MinerSetup setup;
  // An empty password variable counts as none given, which makes the program ask on the terminal.
  CliProcess cli(setup.args(devnet.url),
                 {{"KORDAN_EXTRA_CA_FILE", devnet.ca_path}, {"KORDAN_WALLET_PASSWORD", ""}},
                 /*with_terminal=*/true);
  ASSERT_TRUE(cli.wait_for(std::regex("Password for wallet 'miner': "), 30s)) << cli.out();
  // Typed only once the prompt is out: text sent while the terminal still echoes could show up in
  // the output and fail the check below.
  cli.type("correct horse\n");
  ASSERT_TRUE(cli.wait_for(std::regex("mining for KRD"), 30s)) << cli.out();
  // Looked for after mining has begun, which shows that the typed password was taken and unlocked
  // the wallet.
  EXPECT_EQ(cli.out().find("correct horse"), std::string::npos) << cli.out();
  EXPECT_EQ(cli.signal_and_wait(SIGINT), 0) << cli.out();
  EXPECT_NE(cli.out().find("accepted shares   0"), std::string::npos) << cli.out();
}

// Status 1 means that the arguments were fine but the wallet could not be opened; bad arguments
// give 2, as the next test checks. The node address needs no server behind it, because both runs
// must end at the wallet.
TEST(CliMine, WalletThatWillNotUnlockExitsWithOne) {
  MinerSetup setup;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::string message;
  } cases[] = {
      {"wrong password",
       setup.args("https://127.0.0.1:9"),
       {{"KORDAN_WALLET_PASSWORD", "battery staple"}},
       "cannot unlock wallet 'miner': Incorrect password."},
      {"no such wallet: the hint names this program's own command",
       {"mine", "--wallet", "nobody", "--dir", setup.dir, "--nodes", "https://127.0.0.1:9"},
       {{"KORDAN_WALLET_PASSWORD", "x"}},
       "kordan-cli mine: Wallet 'nobody' not found at " + setup.dir +
           "/wallet_nobody.json. Create one with: kordan-cli wallet create nobody\n"},
  };
  for (const Case& c : cases) {
    CliProcess cli(c.args, c.environment);
    EXPECT_EQ(cli.wait_exit(), 1) << c.what << "\n" << cli.out() << cli.err();
    EXPECT_NE(cli.err().find(c.message), std::string::npos) << c.what << ": " << cli.err();
  }
}

// Several rows leave out --dir although their wallet exists only in the setup's folder. They must
// still end with 2 and their own message, so these options have to be checked before the wallet is
// looked up, which would end with 1. The last two rows set DISPLAY themselves, so that the result
// does not depend on the desktop the tests run on.
TEST(CliMine, BadArgumentsExitWithTwo) {
  MinerSetup setup;
  const std::string node = "https://127.0.0.1:9";
  // Gives the right password to rows about something else, so that a missing password cannot be
  // what stops them. The --password row uses it too: the option is refused even when the variable
  // would do.
  std::map<std::string, std::string> with_password = {{"KORDAN_WALLET_PASSWORD", "correct horse"}};
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    // Only a part of the error output, searched for anywhere in it.
    const char* message;
  } cases[] = {
      {{"mine", "--nodes", node}, with_password, "--wallet NAME is required"},
      {{"mine", "--wallet", "miner", "--dir", setup.dir},
       with_password,
       "--nodes URL[,URL...] is required"},
      {{"mine", "--wallet", "miner", "--nodes", " , ,"},
       with_password,
       "--nodes URL[,URL...] is required"},
      {{"mine", "--wallet", "miner", "--nodes", node + ",http://127.0.0.1:8"},
       with_password,
       "node \"http://127.0.0.1:8\" must be an https:// base URL"},
      {{"mine", "--wallet", "miner", "--nodes", node, "--threads", "0"},
       with_password,
       "--threads needs a whole number from 1 to 1024"},
      {{"mine", "--wallet", "miner", "--nodes", node, "--speed", "9"},
       with_password,
       "unknown option --speed"},
      {{"mine", "--wallet", "miner", "--nodes", node, "--http", "0.0.0.0:0"},
       with_password,
       "--http 0.0.0.0:0 can be reached from other machines: give --http-token FILE"},
      {{"mine", "--wallet", "miner", "--nodes", node, "--http", "127.0.0.1:0", "--http-token",
        setup.password_file + "-missing"},
       with_password,
       "cannot read the token file"},
      {{"mine", "--wallet", "miner", "--nodes", node, "extra"},
       with_password,
       "unexpected argument \"extra\""},
      {{"mine", "--wallet", "miner", "--nodes", node, "--threads"},
       with_password,
       "--threads needs a value"},
      {{"mine", "--wallet", "miner", "--dir", setup.dir, "--nodes", node, "--password",
        "correct horse"},
       with_password,
       "--password is not accepted"},
      {{"mine", "--wallet", "miner", "--dir", setup.dir, "--nodes", node},
       {{"KORDAN_WALLET_PASSWORD", ""}},
       "no terminal to ask for the wallet password"},
      {{"mine", "--wallet", "miner", "--dir", setup.dir, "--nodes", node, "--password-file",
        setup.dir + "/none"},
       {},
       "cannot read the password file"},
      {{"mine", "--wallet", "miner", "--dir", setup.dir, "--nodes", node},
       {{"KORDAN_WALLET_PASSWORD", "correct horse"},
        {"KORDAN_EXTRA_CA_FILE", setup.dir + "/missing.pem"}},
       "KORDAN_EXTRA_CA_FILE"},
      {{"mine", "--wallet", "miner", "--dir", setup.dir, "--nodes", node, "--when-idle", "0"},
       with_password,
       "--when-idle needs a whole number from 1 to 1440"},
      {{"mine", "--wallet", "miner", "--dir", setup.dir, "--nodes", node, "--when-idle", "5"},
       {{"KORDAN_WALLET_PASSWORD", "correct horse"}, {"DISPLAY", ""}},
       "--when-idle needs the idle time of a desktop session, and there is none here: no X "
       "display"},
      {{"mine", "--wallet", "miner", "--dir", setup.dir, "--nodes", node, "--when-idle", "5"},
       {{"KORDAN_WALLET_PASSWORD", "correct horse"}, {"DISPLAY", ":97531"}},
       "cannot connect to the X display :97531"},
  };
  for (const Case& c : cases) {
    CliProcess cli(c.args, c.environment);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(cli.wait_exit(), 2) << joined << "\n" << cli.out() << cli.err();
    EXPECT_NE(cli.err().find(c.message), std::string::npos) << joined << ": " << cli.err();
  }
}

}  // namespace
