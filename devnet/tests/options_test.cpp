/*
 * Feeds argument lists straight to parse_devnet_options and checks the DevnetOptions it returns or
 * the std::invalid_argument it throws. No devnet is started, and the tests share only one constant
 * address, so their order does not matter. Between them they pin the reading of a full line, the
 * values an empty line gives, the refusal of bad lines, and the rule that a request for help or
 * the version is honoured on lines that would otherwise be refused.
 */
#include <gtest/gtest.h>

#include "devnet/options.h"

namespace {

// The shape that passes as an address here: the prefix and 40 more characters. The short "KRDABC"
// and "KRD" are refused further down.
const std::string kAddress = "KRD" + std::string(40, 'a');

TEST(DevnetOptions, ReadsEveryOption) {
  // A repeated --fund or --fault adds an entry in the order given, while --peers takes one list
  // split at commas. The "-2" must be read as the value of --dataset-cycle although it starts with
  // a dash.
  DevnetOptions options = parse_devnet_options({"--listen",
                                                "0.0.0.0:8443",
                                                "--state",
                                                "/tmp/x",
                                                "--difficulty",
                                                "50",
                                                "--pool",
                                                kAddress,
                                                "--shares-per-block",
                                                "3",
                                                "--peers",
                                                "https://a:1,https://b:2",
                                                "--block-interval",
                                                "1.5",
                                                "--dataset-cycle",
                                                "-2",
                                                "--fund",
                                                kAddress + ":12.5",
                                                "--fund",
                                                kAddress + ":1",
                                                "--fault",
                                                "stall:/work",
                                                "--fault",
                                                "http_500",
                                                "--stall-seconds",
                                                "2",
                                                "--block-seconds",
                                                "2.5"});
  EXPECT_EQ(options.listen_host, "0.0.0.0");
  EXPECT_EQ(options.listen_port, 8443);
  EXPECT_EQ(options.state_dir, "/tmp/x");
  EXPECT_EQ(options.difficulty, 50);
  EXPECT_EQ(options.pool_address, kAddress);
  EXPECT_EQ(options.shares_per_block, 3);
  EXPECT_EQ(options.peers, (std::vector<std::string>{"https://a:1", "https://b:2"}));
  EXPECT_EQ(options.block_interval, 1.5);
  EXPECT_EQ(options.dataset_cycle, -2);
  // The size is asserted, not just expected, because indexing a shorter vector below would be
  // undefined.
  ASSERT_EQ(options.funds.size(), 2u);
  EXPECT_EQ(options.funds[0].address, kAddress);
  // The amount after the colon is kept in whole units: 12.5 x 10^8 = 1,250,000,000.
  EXPECT_EQ(options.funds[0].amount, 1'250'000'000);
  ASSERT_EQ(options.faults.size(), 2u);
  EXPECT_EQ(options.faults[0].name, "stall");
  EXPECT_EQ(options.faults[0].path, "/work");
  // A fault given without a colon, as "http_500" is, leaves the path empty.
  EXPECT_EQ(options.faults[1].path, "");
  EXPECT_EQ(options.stall_seconds, 2);
  EXPECT_EQ(options.block_seconds, 2.5);
  EXPECT_FALSE(options.retarget);  // --difficulty fixes it
}

TEST(DevnetOptions, WithoutDifficultyTheSoloDifficultyFollowsTheBlockTime) {
  DevnetOptions options = parse_devnet_options({});
  EXPECT_TRUE(options.retarget);
  EXPECT_EQ(options.block_seconds, 10);
  EXPECT_EQ(options.difficulty, 20000);  // where a new chain starts
}

TEST(DevnetOptions, RefusesWhatCannotWorkWithAMessageNamingIt) {
  // Each row starts with the word the message must contain, since the check below searches for
  // argv[0]; a new row has to keep that order. In the row with two funds each amount passes alone,
  // but together they make 12,000,000,000 KRDN, above the largest amount of 10^10.
  const std::vector<std::vector<std::string>> bad = {
      {"--listen", "8443"},
      {"--listen", "127.0.0.1:65536"},
      {"--difficulty", "0"},
      {"--difficulty", "12x"},
      {"--block-seconds", "0"},
      {"--block-seconds", "-1"},
      {"--pool", "KRDABC"},
      {"--fund", kAddress},
      {"--fund", "KRD:5"},
      {"--fund", kAddress + ":-1"},
      {"--fund", kAddress + ":inf"},
      {"--fund", kAddress + ":1e16"},
      {"--fund", kAddress + ":0.000000001"},
      {"--fund", kAddress + ":6000000000", "--fund", kAddress + ":6000000000"},
      {"--fault", "explode"},
      {"--block-interval", "-1"},
      {"--difficulty"},
      {"--colour", "blue"},
      {"stray"},
  };
  for (const auto& argv : bad) {
    try {
      // A row that is accepted records a failure and the loop goes on to the next one. An
      // exception of another type is not caught here and fails the test.
      parse_devnet_options(argv);
      ADD_FAILURE() << "accepted " << argv[0];
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(argv[0]), std::string::npos) << e.what();
    }
  }
}

// Asking for help or the version never fails, wherever it stands, even where a value is due or
// the rest of the line is wrong.
TEST(DevnetOptions, HelpAndVersionWinOverEverythingElse) {
  // Both flags are compared in each row, so a row that asks for one also proves the other stays
  // off. The last row asks for neither.
  struct Case {
    std::vector<std::string> argv;
    bool help;
    bool version;
  } cases[] = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"--version"}, false, true},
      {{"--state", "--help"}, true, false},
      {{"--difficulty", "0", "--help"}, true, false},
      {{"stray", "--version"}, false, true},
      {{"--help", "--version"}, true, true},
      {{"--state", "/tmp/x"}, false, false},
  };
  for (const auto& c : cases) {
    DevnetOptions options = parse_devnet_options(c.argv);
    EXPECT_EQ(options.help, c.help) << c.argv[0];
    EXPECT_EQ(options.version, c.version) << c.argv[0];
  }
}

}  // namespace
