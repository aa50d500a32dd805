// Soak: several `kordan-cli mine` processes against one kordan-devnet at a low difficulty, with
// balance polls and transfers between their wallets going on all the while. Afterwards the books
// must balance to the share: what each miner counted as accepted is what the devnet credited, each
// accepted transfer is in exactly one block, and the devnet's ledger reads the same after a
// restart.
//
// KORDAN_SOAK_MINUTES sets the mining time (default 2; longer runs by hand).
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 (the sanitizer presets) reports std::regex's internal std::function as "may be
// used uninitialized": a known false positive inside libstdc++'s <regex>. Silenced for this file,
// before any header brings <functional> in.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "devnet/testing/devnet_process.h"
#include "net/tests/test_environment.h"
#include "net/transport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kMiners = 3;
const std::string kPassword = "soak password";

double soak_minutes() {
  const char* text = std::getenv("KORDAN_SOAK_MINUTES");
  if (text != nullptr && *text != '\0') return std::max(0.1, std::atof(text));
  return 2.0;
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One kordan-cli process, its standard output and error going to `log`.
struct CliProcess {
  pid_t pid = -1;
  std::string log;

  CliProcess(const std::vector<std::string>& args, const std::string& log_path,
             const std::vector<std::string>& env)
      : log(log_path) {
    std::vector<std::string> words = {KORDAN_CLI_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (char** e = environ; *e != nullptr; ++e)
      environment.emplace_back(*e);  // getenv takes the first
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start kordan-cli");
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;
  ~CliProcess() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // The exit status, or -1 when it had to be killed after `limit`.
  int wait(std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        pid = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() const { return read_whole(log); }
};

// "  accepted shares   12" in the summary of kordan-cli mine.
std::optional<std::uint64_t> summary_count(const std::string& output, const std::string& label) {
  std::smatch match;
  if (!std::regex_search(output, match, std::regex("\n  " + label + " +([0-9]+)\n")))
    return std::nullopt;
  return std::stoull(match[1]);
}

struct SentTransfer {
  std::string from;
  std::int64_t nonce = -1;  // the sender's account nonce it was signed with
};

TEST(Soak, MinersTransfersAndPollsBalanceToTheShare) {
  const double minutes = soak_minutes();
  test_tls::TemporaryFile password_file("password", kPassword + "\n");
  ::chmod(password_file.path.c_str(), 0600);
  const std::string work = password_file.folder;
  const std::string wallets = work + "/wallets";
  const std::vector<std::string> env = {"HOME=" + work, "KORDAN_WALLET_PASSWORD=" + kPassword};

  // Three wallets, each funded in the new chain so that transfers can start at once.
  std::vector<std::string> names, addresses;
  for (int i = 0; i < kMiners; ++i) {
    names.push_back("miner" + std::to_string(i));
    CliProcess create({"wallet", "create", names.back(), "--dir", wallets}, work + "/create.log",
                      env);
    ASSERT_EQ(create.wait(std::chrono::seconds(60)), 0) << create.output();
    std::smatch match;
    std::string out = create.output();
    ASSERT_TRUE(std::regex_search(out, match, std::regex("address: (KRD[0-9a-f]{40})"))) << out;
    addresses.push_back(match[1]);
  }
  // Low enough that the three miners often race for one block and lose shares as stale.
  std::vector<std::string> devnet_args = {"--difficulty", "1000", "--block-interval", "0"};
  for (const std::string& address : addresses)
    devnet_args.insert(devnet_args.end(), {"--fund", address + ":1000"});
  devnet_testing::DevnetProcess devnet = devnet_testing::start_devnet(devnet_args);
  test_tls::ScopedTestRoots trust(devnet_testing::read_text_file(devnet.ca_path));
  std::vector<std::string> cli_env = env;
  cli_env.push_back("KORDAN_EXTRA_CA_FILE=" + devnet.ca_path);

  std::vector<std::unique_ptr<CliProcess>> miners;
  for (int i = 0; i < kMiners; ++i) {
    miners.push_back(std::make_unique<CliProcess>(
        std::vector<std::string>{"mine", "--wallet", names[i], "--dir", wallets, "--nodes",
                                 devnet.url, "--threads", "1"},
        work + "/mine" + std::to_string(i) + ".log", cli_env));
  }

  // The dashboard's polls, for all three wallets at once, beside everything else.
  std::atomic<bool> polling{true};
  std::atomic<int> node_polls{0}, failed_node_polls{0};
  std::thread poller([&] {
    while (polling.load()) {
      for (const std::string& address : addresses) {
        for (const std::string& path :
             {"/balance/" + address, "/transactions?address=" + address + "&limit=25"}) {
          try {
            http_get_json(devnet.url + path);
          } catch (const std::exception&) {
            ++failed_node_polls;
          }
          ++node_polls;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  struct StopPollerOnExit {  // also when a failed assertion leaves early
    std::atomic<bool>& polling;
    std::thread& poller;
    ~StopPollerOnExit() {
      polling = false;
      if (poller.joinable()) poller.join();
    }
  } stop_poller{polling, poller};

  // Balance polls with kordan-cli and transfers, one after another, until the mining time is up.
  const auto mining_ends = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(minutes * 60.0));
  std::vector<SentTransfer> accepted_transfers;
  int transfers_tried = 0, transfers_confirmed = 0, polls = 0, failed_polls = 0;
  std::string failures;
  for (int round = 0; Clock::now() < mining_ends; ++round) {
    int from = round % kMiners, to = (round + 1) % kMiners;
    CliProcess poll({"balance", "--wallet", names[from], "--dir", wallets, "--node", devnet.url},
                    work + "/poll.log", cli_env);
    ++polls;
    if (poll.wait(std::chrono::seconds(30)) != 0) {
      ++failed_polls;
      failures += "balance: " + poll.output();
    }

    std::int64_t nonce =
        http_get_json(devnet.url + "/balance/" + addresses[from]).at("nonce").get<std::int64_t>();
    CliProcess send({"send", "--wallet", names[from], "--dir", wallets, "--node", devnet.url,
                     "--to", names[to], "--amount", "1.25", "--yes"},
                    work + "/send.log", cli_env);
    ++transfers_tried;
    int status = send.wait(std::chrono::seconds(150));
    std::string out = send.output();
    if (out.find("accepted into mempool, waiting for confirmation...") != std::string::npos) {
      accepted_transfers.push_back({addresses[from], nonce});
    }
    if (status == 0 && out.find("CONFIRMED in block #") != std::string::npos) {
      ++transfers_confirmed;
    } else {
      failures += "send: " + out;
    }
  }

  polling = false;
  poller.join();

  // Ctrl-C for every miner: each stops cleanly and prints its summary.
  const Clock::time_point interrupted = Clock::now();
  for (auto& miner : miners) ::kill(miner->pid, SIGINT);
  std::map<std::string, std::uint64_t> counted;  // by address
  std::uint64_t total_shares = 0;
  int mismatches = 0;
  double slowest_exit = 0;
  for (int i = 0; i < kMiners; ++i) {
    int status = miners[i]->wait(std::chrono::seconds(30));
    slowest_exit =
        std::max(slowest_exit, std::chrono::duration<double>(Clock::now() - interrupted).count());
    std::string out = miners[i]->output();
    EXPECT_EQ(status, 0) << out;
    std::optional<std::uint64_t> shares = summary_count(out, "accepted shares");
    ASSERT_TRUE(shares.has_value()) << out;
    counted[addresses[i]] = *shares;
    total_shares += *shares;
  }

  // Each miner's count against the devnet's credit (a solo share closes a block).
  std::uint64_t total_credited = 0;
  std::map<std::string, json> balances_before;
  for (int i = 0; i < kMiners; ++i) {
    json balance = http_get_json(devnet.url + "/balance/" + addresses[i]);
    balances_before[addresses[i]] = balance;
    std::uint64_t credited = balance.at("blocks_mined").get<std::uint64_t>();
    total_credited += credited;
    if (credited != counted[addresses[i]]) ++mismatches;
    EXPECT_EQ(counted[addresses[i]], credited) << names[i];
    EXPECT_GT(counted[addresses[i]], 0u) << names[i] << " never had a share accepted";
  }

  // Every accepted transfer in exactly one block, found in the stored chain (the listing of the
  // node stops at 1000 blocks).
  json transactions_before = http_get_json(devnet.url + "/transactions?limit=1000");
  ASSERT_EQ(devnet_testing::stop_devnet(devnet), 0);
  json chain = json::parse(read_whole(devnet.state_dir + "/chain.json"));
  std::map<std::pair<std::string, std::int64_t>, int> in_blocks;
  for (const json& block : chain.at("blocks")) {
    if (!block.contains("transfer") || block["transfer"].is_null()) continue;
    const json& transfer = block["transfer"];
    in_blocks[{transfer.at("from_address").get<std::string>(),
               transfer.at("nonce").get<std::int64_t>()}] += 1;
  }
  int confirmed_once = 0;
  for (const SentTransfer& sent : accepted_transfers) {
    int times = in_blocks[{sent.from, sent.nonce}];
    if (times == 1) {
      ++confirmed_once;
    } else {
      ++mismatches;
    }
    EXPECT_EQ(times, 1) << sent.from << " nonce " << sent.nonce;
  }
  EXPECT_TRUE(chain.at("mempool").empty());

  // The same ledger after a restart from the same state folder.
  devnet_testing::restart_devnet(devnet);
  for (int i = 0; i < kMiners; ++i) {
    json balance = http_get_json(devnet.url + "/balance/" + addresses[i]);
    if (balance != balances_before[addresses[i]]) ++mismatches;
    EXPECT_EQ(balance, balances_before[addresses[i]]) << names[i];
    // Its account nonce is the number of its transfers in blocks.
    std::int64_t sent_in_blocks = 0;
    for (const auto& [key, times] : in_blocks)
      sent_in_blocks += key.first == addresses[i] ? times : 0;
    EXPECT_EQ(balance.at("nonce").get<std::int64_t>(), sent_in_blocks) << names[i];
  }
  json transactions_after = http_get_json(devnet.url + "/transactions?limit=1000");
  if (transactions_after != transactions_before) ++mismatches;
  EXPECT_EQ(transactions_after, transactions_before);

  EXPECT_GT(accepted_transfers.size(), 0u);
  EXPECT_EQ(static_cast<int>(accepted_transfers.size()), transfers_tried) << failures;
  EXPECT_EQ(transfers_confirmed, transfers_tried) << failures;
  EXPECT_EQ(failed_polls, 0) << failures;
  EXPECT_EQ(failed_node_polls.load(), 0);
  EXPECT_EQ(mismatches, 0);
  // Each miner ends within about one request's limit of its Ctrl-C.
  EXPECT_LT(slowest_exit, static_cast<double>(kRequestTimeoutSeconds) + 2.0);
  std::printf(
      "[soak] miners %d, minutes %.1f, blocks in chain %zu, shares counted %llu, credited %llu, "
      "transfers %d tried / %zu accepted / %d confirmed once, balance polls %d by kordan-cli (%d "
      "failed) "
      "and %d direct (%d failed), slowest exit after Ctrl-C %.2f s, mismatches %d\n",
      kMiners, minutes, chain.at("blocks").size(), static_cast<unsigned long long>(total_shares),
      static_cast<unsigned long long>(total_credited), transfers_tried, accepted_transfers.size(),
      confirmed_once, polls, failed_polls, node_polls.load(), failed_node_polls.load(),
      slowest_exit, mismatches);
}

}  // namespace
