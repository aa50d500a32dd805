// kordan-cli through real proxies started here in front of a real kordan-devnet: Debian's
// microsocks (SOCKS5, node names resolved by the proxy) and tinyproxy (HTTP CONNECT). Each
// proxy's own log shows that the connections went through it.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 reports std::regex's internal std::function as "may be used uninitialized", a
// known false positive inside libstdc++'s <regex>.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "cli/tests/cli_process.h"
#include "cli/tests/miner_setup.h"
#include "devnet/testing/devnet_process.h"
#include "devnet/testing/slow_clients.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool accepts_connections(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A proxy program on 127.0.0.1, its output in a log file of its own.
struct ProxyProcess {
  ProxyProcess(std::vector<std::string> args, fs::path output, fs::path log_file, int listen_port)
      : log(std::move(log_file)), port(listen_port) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int k = 0; k < 200 && !accepts_connections(port); ++k) std::this_thread::sleep_for(50ms);
  }
  ~ProxyProcess() {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  // How many lines of the log match `pattern`.
  std::size_t count(const std::regex& pattern) const {
    const std::string text = read_file(log);
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), {}));
  }

  fs::path log;
  int port;
  pid_t pid = -1;
};

// What each proxy writes per tunnel to the node, and how it is started.
struct ProxyKind {
  const char* name;
  const char* program;
};

class ThroughProxy : public testing::TestWithParam<ProxyKind> {
 protected:
  void SetUp() override {
    if (!fs::exists(GetParam().program))
      GTEST_SKIP() << GetParam().program << " is not installed (scripts/setup installs it)";
    second = create_wallet(setup.dir, "bob", "correct horse");
    devnet = devnet_testing::start_devnet(
        {"--difficulty", "20", "--block-interval", "1", "--fund", setup.wallet.address + ":100"});
    const std::string port = std::to_string(devnet_testing::port_of_url(devnet.url));
    // By name, so that a SOCKS proxy must resolve it (the devnet's certificate names localhost).
    node = "https://localhost:" + port;
    tunnel = std::regex(std::string(GetParam().name) == "socks5h" ? "connected to localhost:" + port
                                                                  : "CONNECT localhost:" + port);
    const int proxy_port = free_port();
    const fs::path folder = setup.dir;
    if (std::string(GetParam().name) == "socks5h") {
      proxy = std::make_unique<ProxyProcess>(
          std::vector<std::string>{GetParam().program, "-i", "127.0.0.1", "-p",
                                   std::to_string(proxy_port), "-u", "kordan", "-P", kSecret},
          folder / "proxy.log", folder / "proxy.log", proxy_port);
      proxy_url =
          "socks5h://kordan:" + std::string(kSecret) + "@127.0.0.1:" + std::to_string(proxy_port);
    } else {
      std::ofstream(folder / "tinyproxy.conf")
          << "Port " << proxy_port << "\nListen 127.0.0.1\nTimeout 30\nLogLevel Connect\n"
          << "LogFile \"" << (folder / "proxy.log").string() << "\"\nMaxClients 20\n";
      proxy = std::make_unique<ProxyProcess>(
          std::vector<std::string>{GetParam().program, "-d", "-c",
                                   (folder / "tinyproxy.conf").string()},
          folder / "proxy.out", folder / "proxy.log", proxy_port);
      proxy_url = "http://127.0.0.1:" + std::to_string(proxy_port);
    }
    ASSERT_TRUE(accepts_connections(proxy_port)) << read_file(folder / "proxy.log");
  }

  std::map<std::string, std::string> environment(bool trust_devnet = true) const {
    std::map<std::string, std::string> env = {{"KORDAN_WALLET_PASSWORD", "correct horse"},
                                              {"https_proxy", ""},
                                              {"HTTPS_PROXY", ""},
                                              {"all_proxy", ""},
                                              {"ALL_PROXY", ""},
                                              {"no_proxy", ""},
                                              {"NO_PROXY", ""}};
    if (trust_devnet) env["KORDAN_EXTRA_CA_FILE"] = devnet.ca_path;
    return env;
  }
  std::vector<std::string> balance_args() const {
    return {"balance", "--wallet", "miner", "--dir", setup.dir, "--node", node};
  }
  std::size_t tunnels() const { return proxy->count(tunnel); }

  static constexpr const char* kSecret = "s3cret-Passw0rd";
  MinerSetup setup;
  Wallet second;
  devnet_testing::DevnetProcess devnet;
  std::string node;
  std::regex tunnel;
  std::unique_ptr<ProxyProcess> proxy;
  std::string proxy_url;
};

TEST_P(ThroughProxy, MinesChecksTheBalanceAndSendsThroughTheProxy) {
  // Mining: an accepted share, every request through the proxy.
  std::size_t before = tunnels();
  CliProcess miner({"mine", "--wallet", "miner", "--dir", setup.dir, "--nodes", node, "--threads",
                    "1", "--password-file", setup.password_file, "--proxy", proxy_url},
                   environment());
  ASSERT_TRUE(miner.wait_for(std::regex(R"(: [1-9][0-9]* accepted)"), 90s))
      << miner.out() << miner.err();
  EXPECT_EQ(miner.signal_and_wait(SIGINT), 0) << miner.out() << miner.err();
  EXPECT_GT(tunnels(), before) << read_file(proxy->log);
  EXPECT_FALSE(contains(miner.out() + miner.err(), kSecret)) << miner.out() << miner.err();
  if (std::string(GetParam().name) == "socks5h") {
    EXPECT_TRUE(contains(miner.out(), "through proxy socks5h://***@127.0.0.1:")) << miner.out();
  }

  std::vector<std::string> args = balance_args();
  args.insert(args.end(), {"--proxy", proxy_url});
  before = tunnels();
  const ProgramResult balance = run_to_end(args, environment());
  EXPECT_EQ(balance.exit_code, 0) << balance.out << balance.err;
  EXPECT_TRUE(contains(balance.out, "Balance: ")) << balance.out;
  EXPECT_EQ(tunnels(), before + 1) << read_file(proxy->log);
  EXPECT_FALSE(contains(balance.out + balance.err, kSecret)) << balance.err;

  before = tunnels();
  const ProgramResult sent =
      run_to_end({"send", "--wallet", "miner", "--dir", setup.dir, "--node", node, "--to",
                  second.address, "--amount", "1.5", "--yes", "--proxy", proxy_url},
                 environment());
  EXPECT_EQ(sent.exit_code, 0) << sent.out << sent.err;
  EXPECT_TRUE(contains(sent.out, "CONFIRMED in block #")) << sent.out;
  EXPECT_GE(tunnels(), before + 2) << read_file(proxy->log);
}

// Through the proxy TLS still runs end to end with the node and is checked against our roots: a
// node whose certificate no trusted root signed is refused, though the proxy carried the tunnel.
TEST_P(ThroughProxy, CertificatesAreStillCheckedThroughTheTunnel) {
  std::vector<std::string> args = balance_args();
  args.insert(args.end(), {"--proxy", proxy_url});
  const std::size_t before = tunnels();
  const ProgramResult refused = run_to_end(args, environment(false));
  EXPECT_EQ(refused.exit_code, 1) << refused.out << refused.err;
  EXPECT_TRUE(contains(refused.err, "certificate not issued by a trusted root (through proxy "))
      << refused.err;
  EXPECT_EQ(tunnels(), before + 1) << read_file(proxy->log);
  EXPECT_FALSE(contains(refused.err, kSecret)) << refused.err;
}

// Without --proxy the environment's proxy is used, no_proxy skips it, --proxy none ignores it,
// and a proxy named on the command line is used whatever no_proxy says.
TEST_P(ThroughProxy, EnvironmentVariablesAndNone) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    std::vector<std::string> extra;
    std::size_t tunnels;
  };
  const Case cases[] = {
      {"all_proxy", {{"all_proxy", proxy_url}}, {}, 1},
      {"https_proxy", {{"https_proxy", proxy_url}}, {}, 1},
      {"no_proxy names the node", {{"https_proxy", proxy_url}, {"no_proxy", "localhost"}}, {}, 0},
      {"--proxy none", {{"all_proxy", proxy_url}}, {"--proxy", "none"}, 0},
      {"--proxy wins over no_proxy", {{"no_proxy", "*"}}, {"--proxy", proxy_url}, 1},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env = environment();
    for (const auto& [name, value] : c.variables) env[name] = value;
    std::vector<std::string> args = balance_args();
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const std::size_t before = tunnels();
    const ProgramResult result = run_to_end(args, env);
    EXPECT_EQ(result.exit_code, 0) << c.what << ": " << result.err;
    EXPECT_EQ(tunnels(), before + c.tunnels) << c.what << "\n" << read_file(proxy->log);
  }
}

INSTANTIATE_TEST_SUITE_P(Proxies, ThroughProxy,
                         testing::Values(ProxyKind{"socks5h", "/usr/bin/microsocks"},
                                         ProxyKind{"http", "/usr/bin/tinyproxy"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Proxies of kinds not supported are refused before anything is sent, with what to use instead.
TEST(ProxyOption, UnsupportedProxiesAreRefusedClearly) {
  MinerSetup setup;
  struct Case {
    std::vector<std::string> extra;
    std::map<std::string, std::string> variables;
    std::string error;
  };
  const Case cases[] = {
      {{"--proxy", "socks5://127.0.0.1:1080"},
       {},
       "would resolve node names on this machine, outside the proxy: use socks5h:// instead"},
      {{"--proxy", "https://u:hidden@proxy:443"},
       {},
       "proxy \"https://***@proxy:443\" is of a kind not supported (https://)"},
      {{"--proxy", "127.0.0.1:8080"}, {}, "has no scheme: use socks5h://HOST:PORT"},
      {{"--proxy", "http://127.0.0.1:8080/path"}, {}, "has more than a scheme, a host and a port"},
      {{},
       {{"https_proxy", "ftp://127.0.0.1:21"}},
       "(from the environment variable https_proxy; --proxy none ignores it)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"balance", "--wallet",           "miner", "--dir", setup.dir,
                                     "--node",  "https://127.0.0.1:9"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::map<std::string, std::string> env = {{"KORDAN_WALLET_PASSWORD", "correct horse"}};
    for (const auto& [name, value] : c.variables) env[name] = value;
    const ProgramResult result = run_to_end(args, env);
    EXPECT_EQ(result.exit_code, 2) << c.error << "\n" << result.err;
    EXPECT_TRUE(contains(result.err, c.error)) << result.err;
    EXPECT_FALSE(contains(result.err, "hidden")) << result.err;
  }
}

}  // namespace
