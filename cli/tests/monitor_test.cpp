// kordan-cli mine --http end to end: scraped by a real Prometheus server next to a real
// kordan-devnet, and guarded against clients without the token, oversized requests and piles of
// idle connections.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O1 (the sanitizer presets) reports std::regex's internal std::function as "may be
// used uninitialized": a known false positive inside libstdc++'s <regex>. Silenced for this file,
// before any header brings <functional> in.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "cli/tests/cli_process.h"
#include "cli/tests/miner_setup.h"
#include "devnet/testing/devnet_process.h"
#include "devnet/testing/slow_clients.h"
#include "net/tests/plain_clients.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The monitoring URL the miner printed: "http://HOST:PORT", and its port.
int monitor_port(CliProcess& cli) {
  std::regex printed(R"(monitoring at https?://[^ ]*:([0-9]+) )");
  if (!cli.wait_for(printed, 30s)) return -1;
  std::smatch m;
  std::string out = cli.out();
  std::regex_search(out, m, printed);
  return std::stoi(m[1]);
}

struct Answer {
  int status = -1;  // -1: no answer
  std::string body;
  std::string authenticate;  // WWW-Authenticate
};

Answer get(int port, const std::string& path, const httplib::Headers& headers = {},
           const std::string& method = "GET") {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  auto result = method == "GET" ? client.Get(path.c_str(), headers)
                                : client.Post(path.c_str(), headers, "{}", "application/json");
  if (!result) return {};
  return {result->status, result->body, result->get_header_value("WWW-Authenticate")};
}

// The value of the sample `name` (with its labels, as printed) in a metrics text; -1 when absent.
double sample(const std::string& metrics, const std::string& name) {
  std::size_t at = metrics.find("\n" + name + " ");
  if (at == std::string::npos) return -1;
  return std::stod(metrics.substr(at + name.size() + 2));
}

// "8.86 kH/s 10s" in the miner's live line, in hashes per second.
double printed_rate(const std::string& number, const std::string& unit) {
  double value = std::stod(number);
  return unit == "M" ? value * 1e6 : unit == "k" ? value * 1e3 : value;
}

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// Debian's Prometheus server on 127.0.0.1 with a data folder of its own, scraping every second.
struct PrometheusServer {
  PrometheusServer(const std::string& folder, const std::string& scrape_config) {
    port = free_port();
    std::string config = folder + "/prometheus.yml";
    std::ofstream(config) << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                          << scrape_config;
    std::vector<std::string> args = {
        KORDAN_PROMETHEUS, "--config.file=" + config, "--storage.tsdb.path=" + folder + "/data",
        "--web.listen-address=127.0.0.1:" + std::to_string(port), "--log.level=warn"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string log = folder + "/prometheus.log";
    pid = ::fork();
    if (pid == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~PrometheusServer() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  // The first sample of an instant query, or nothing yet.
  std::optional<double> query(const std::string& promql) const {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5);
    auto result = client.Get("/api/v1/query", httplib::Params{{"query", promql}}, {});
    if (!result || result->status != 200) return std::nullopt;
    nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
    if (!answer.is_object() || answer.value("status", "") != "success") return std::nullopt;
    const nlohmann::json& samples = answer["data"]["result"];
    if (!samples.is_array() || samples.empty()) return std::nullopt;
    return std::stod(samples[0]["value"][1].get<std::string>());
  }

  // The server's verdict on `promql`: "success", or its error.
  std::string verdict(const std::string& promql) const {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5);
    auto result = client.Get("/api/v1/query", httplib::Params{{"query", promql}}, {});
    if (!result) return "no answer";
    nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
    if (!answer.is_object()) return "not JSON";
    return answer.value("status", "") == "success" ? "success" : answer.value("error", "");
  }

  // Waits until `promql` has a sample, up to `limit`.
  std::optional<double> wait_for(const std::string& promql, std::chrono::seconds limit) const {
    auto until = Clock::now() + limit;
    for (;;) {
      if (auto value = query(promql)) return value;
      if (Clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(500ms);
    }
  }

  pid_t pid = -1;
  int port = 0;
};

TEST(CliMonitor, PrometheusScrapesTheMinerAndTheDevnet) {
  auto devnet = devnet_testing::start_devnet({"--difficulty", "2000", "--block-interval", "0"});
  MinerSetup setup;
  std::vector<std::string> args = setup.args(devnet.url);
  args.insert(args.end(), {"--password-file", setup.password_file, "--http", "127.0.0.1:0"});
  CliProcess cli(args, {{"KORDAN_EXTRA_CA_FILE", devnet.ca_path}});
  const int port = monitor_port(cli);
  ASSERT_GT(port, 0) << cli.out() << cli.err();

  PrometheusServer prometheus(setup.dir,
                              "scrape_configs:\n"
                              "  - job_name: miner\n"
                              "    static_configs: [{targets: ['127.0.0.1:" +
                                  std::to_string(port) +
                                  "']}]\n"
                                  "  - job_name: devnet\n"
                                  "    scheme: https\n"
                                  "    tls_config: {ca_file: '" +
                                  devnet.ca_path +
                                  "'}\n"
                                  "    static_configs: [{targets: ['127.0.0.1:" +
                                  std::to_string(devnet_testing::port_of_url(devnet.url)) +
                                  "']}]\n");

  // Meanwhile the counters, read every second, never go down, and the 10 s rate the miner prints
  // is the one it serves.
  const char* counters[] = {"kordan_miner_attempts_total",
                            "kordan_miner_accepted_shares_total",
                            "kordan_miner_rejected_shares_total",
                            "kordan_miner_blocks_total",
                            "kordan_miner_thread_attempts_total{thread=\"0\"}",
                            "kordan_miner_thread_attempts_total{thread=\"1\"}"};
  std::map<std::string, double> last;
  const std::regex live_line(R"(\[ +[0-9]+s\] ([0-9.]+) (k|M|)H/s 10s)");
  std::optional<double> printed, served;
  for (int second = 0; second < 14 && !(printed && second >= 7); ++second) {
    // Every solution found is in exactly one place, at every reading.
    nlohmann::json summary = nlohmann::json::parse(get(port, "/summary").body);
    std::uint64_t parts = 0;
    for (const char* part :
         {"accepted_shares", "rejected_shares", "solutions_stale", "solutions_dropped",
          "submit_failures", "submissions_queued", "submissions_in_flight"})
      parts += summary.at(part).get<std::uint64_t>();
    EXPECT_EQ(summary.at("solutions_found").get<std::uint64_t>(), parts) << summary.dump();
    Answer metrics = get(port, "/metrics");
    ASSERT_EQ(metrics.status, 200);
    for (const char* name : counters) {
      double value = sample(metrics.body, name);
      ASSERT_GE(value, 0) << name << "\n" << metrics.body;
      EXPECT_GE(value, last[name]) << name << " went down";
      last[name] = value;
    }
    std::smatch m;
    std::string out = cli.out();
    if (!printed && std::regex_search(out, m, live_line)) {
      printed = printed_rate(m[1], m[2]);
      // The line and this second's figures come from the same readings, published before printing.
      served = nlohmann::json::parse(get(port, "/summary").body).at("hash_rate").at("10s");
    }
    std::this_thread::sleep_for(1s);
  }
  ASSERT_TRUE(printed) << cli.out();
  EXPECT_GT(*printed, 0);
  EXPECT_NEAR(*served, *printed, *printed * 0.10) << cli.out();

  auto up = prometheus.wait_for("min(up{job=~\"miner|devnet\"}) == 1 and count(up) == 2", 20s);
  ASSERT_TRUE(up) << "both targets up in Prometheus";
  auto rate =
      prometheus.wait_for("kordan_miner_hashes_per_second{job=\"miner\",window=\"10s\"} > 0", 20s);
  auto accepted = prometheus.wait_for(
      "kordan_devnet_shares_total{job=\"devnet\",outcome=\"accepted\"} > 0", 20s);
  ASSERT_TRUE(rate) << "the miner's hash rate in Prometheus";
  ASSERT_TRUE(accepted) << "the devnet's accepted shares in Prometheus";

  // Every query of the dashboard in deploy/ is one this Prometheus takes.
  nlohmann::json dashboard =
      nlohmann::json::parse(std::ifstream(KORDAN_SOURCE_DIR "/deploy/grafana-dashboard.json"));
  int queries = 0;
  for (const auto& panel : dashboard.at("panels")) {
    for (const auto& target : panel.at("targets")) {
      std::string expr = target.at("expr");
      for (const char* variable : {"$job", "$instance"}) {
        for (std::size_t at; (at = expr.find(variable)) != std::string::npos;)
          expr.replace(at, std::string(variable).size(), ".+");
      }
      EXPECT_EQ(prometheus.verdict(expr), "success") << expr;
      ++queries;
    }
  }
  EXPECT_GT(queries, 0);

  EXPECT_EQ(cli.signal_and_wait(SIGINT), 0) << cli.out() << cli.err();
  std::smatch m;
  std::string out = cli.out();
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(\(([0-9.]+) (k|M|)H/s on average\))")));
  const double average = printed_rate(m[1], m[2]);
  ASSERT_TRUE(std::regex_search(out, m, std::regex("  accepted shares +([0-9]+)")));
  const double miner_accepted = std::stod(m[1]);
  // Plausible: near the miner's own average, and no more shares than the miner was told about.
  EXPECT_GT(*rate, average / 2) << out;
  EXPECT_LT(*rate, average * 2) << out;
  EXPECT_GE(*accepted, 1);
  EXPECT_LE(*accepted, miner_accepted) << out;
}

using test_clients::closed_within;

int connect_to(int port) { return test_clients::connect_from("127.0.0.1", port); }

TEST(CliMonitor, TokenSizeAndConnectionLimitsHoldOnAReachableAddress) {
  // Difficulty 8000: workers publish their attempts every 200, soon even in a sanitizer build.
  auto devnet = devnet_testing::start_devnet({"--difficulty", "8000", "--block-interval", "0"});
  MinerSetup setup;
  const std::string token = "Zq0-monitor-token-8f1c2e";
  const std::string token_file = setup.dir + "/token";
  std::ofstream(token_file) << token << "\n";
  ::chmod(token_file.c_str(), 0600);
  std::vector<std::string> args = setup.args(devnet.url);
  args.insert(args.end(), {"--password-file", setup.password_file, "--http", "0.0.0.0:0",
                           "--http-token", token_file});
  CliProcess cli(args, {{"KORDAN_EXTRA_CA_FILE", devnet.ca_path}});
  const int port = monitor_port(cli);
  ASSERT_GT(port, 0) << cli.out() << cli.err();
  EXPECT_NE(cli.out().find("requests need the bearer token"), std::string::npos) << cli.out();
  EXPECT_NE(cli.out().find("WARNING: --http http://0.0.0.0:"), std::string::npos) << cli.out();
  EXPECT_EQ(cli.out().find(token), std::string::npos) << "the token was printed";

  const httplib::Headers with_token = {{"Authorization", "Bearer " + token}};
  struct Case {
    const char* what;
    std::string path;
    httplib::Headers headers;
    std::string method;
    int status;
  } cases[] = {
      {"no token", "/summary", {}, "GET", 401},
      {"no token, metrics", "/metrics", {}, "GET", 401},
      {"no token, unknown path", "/nothing", {}, "GET", 401},
      {"wrong token", "/metrics", {{"Authorization", "Bearer " + token + "x"}}, "GET", 401},
      {"token cut short", "/metrics", {{"Authorization", "Bearer " + token.substr(1)}}, "GET", 401},
      {"token without the scheme", "/metrics", {{"Authorization", token}}, "GET", 401},
      {"token, another scheme", "/metrics", {{"Authorization", "Basic " + token}}, "GET", 401},
      {"token, scheme in lower case",
       "/summary",
       {{"Authorization", "bearer " + token}},
       "GET",
       200},
      {"token, scheme in capitals", "/metrics", {{"Authorization", "BEARER " + token}}, "GET", 200},
      {"token", "/summary", with_token, "GET", 200},
      {"token, metrics", "/metrics", with_token, "GET", 200},
      {"token, unknown path", "/nothing", with_token, "GET", 404},
      {"token, a change asked for", "/summary", with_token, "POST", 405},
  };
  for (const Case& c : cases) {
    Answer answer = get(port, c.path, c.headers, c.method);
    EXPECT_EQ(answer.status, c.status) << c.what;
    if (c.status == 401) {
      EXPECT_EQ(answer.authenticate, "Bearer") << c.what;
    }
    EXPECT_EQ(answer.body.find(token), std::string::npos) << c.what;
  }

  // A request line and headers beyond the budget get no figures; the next request does.
  {
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    std::string request =
        "GET /summary HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n";
    for (int i = 0; i < 64; ++i)
      request += "X-Padding-" + std::to_string(i) + ": " + std::string(400, 'p') + "\r\n";
    request += "\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, 3000) > 0) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    EXPECT_EQ(reply.find("200 OK"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("hash_rate"), std::string::npos) << reply;
    EXPECT_EQ(get(port, "/summary", with_token).status, 200);
  }

  // A request line over 8 KiB is answered 414, and the connection ends there.
  {
    int fd = test_clients::connect_from("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    test_clients::send_all(fd, "GET /" + std::string(9000, 's') + " HTTP/1.1\r\n\r\n");
    test_clients::Answer answer = test_clients::read_answer(fd, 5s);
    EXPECT_EQ(answer.status(), 414) << answer.text;
    EXPECT_TRUE(answer.says_close()) << answer.text;
    EXPECT_TRUE(answer.closed || closed_within(fd, 2s));
    ::close(fd);
  }

  // Eight connections from another address that send malformed request lines hold no place a
  // scraper needs: it is answered within 3 s, every time.
  {
    test_clients::PressingClients pressing("127.0.0.2", port, 8, "NOT AN HTTP REQUEST LINE\r\n");
    for (auto until = Clock::now() + 10s;
         (pressing.connected < 8 || pressing.answered == 0) && Clock::now() < until;)
      std::this_thread::sleep_for(10ms);
    ASSERT_GE(pressing.connected, 8);
    ASSERT_GT(pressing.answered, 0);
    for (int scrape = 0; scrape < 5; ++scrape) {
      int fd = test_clients::connect_from("127.0.0.1", port);
      ASSERT_GE(fd, 0);
      test_clients::send_all(
          fd, "GET /metrics HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n");
      EXPECT_EQ(test_clients::read_answer(fd, 3s).status(), 200) << "scrape " << scrape;
      ::close(fd);
      std::this_thread::sleep_for(200ms);
    }
  }

  // Idle connections beyond what the workers and their queue take are closed at once, and while
  // the others hold every worker, mining goes on.
  auto attempts = [&] {
    return nlohmann::json::parse(get(port, "/summary", with_token).body)
        .at("attempts")
        .get<double>();
  };
  for (auto until = Clock::now() + 30s; attempts() == 0 && Clock::now() < until;)
    std::this_thread::sleep_for(200ms);
  const double before = attempts();
  ASSERT_GT(before, 0) << cli.out();
  std::vector<int> idle;
  for (int i = 0; i < 16; ++i) idle.push_back(connect_to(port));
  int closed = 0;
  for (int fd : idle) closed += fd < 0 || closed_within(fd, 300ms) ? 1 : 0;
  // One address holds at most 3 of them.
  EXPECT_GE(closed, 13) << "16 idle connections from one address";
  EXPECT_LT(closed, 16);
  std::this_thread::sleep_for(2s);
  for (int fd : idle) {
    if (fd >= 0) ::close(fd);
  }
  // The workers let go of the closed connections; the figures moved on meanwhile.
  auto until = Clock::now() + 10s;
  Answer after;
  while ((after = get(port, "/summary", with_token)).status != 200 && Clock::now() < until)
    std::this_thread::sleep_for(200ms);
  ASSERT_EQ(after.status, 200);
  EXPECT_GT(attempts(), before);

  EXPECT_EQ(cli.signal_and_wait(SIGINT), 0) << cli.out() << cli.err();
}

}  // namespace

namespace {

TEST(CliMonitor, ServesHttpsWithACertificateAndKey) {
  auto devnet =
      devnet_testing::start_devnet({"--difficulty", "2000000000", "--block-interval", "0"});
  MinerSetup setup;
  std::vector<std::string> args = setup.args(devnet.url);
  args.insert(args.end(), {"--password-file", setup.password_file, "--http", "127.0.0.1:0",
                           "--http-tls-cert", devnet.state_dir + "/server.pem", "--http-tls-key",
                           devnet.state_dir + "/server-key.pem"});
  CliProcess cli(args, {{"KORDAN_EXTRA_CA_FILE", devnet.ca_path}});
  const int port = monitor_port(cli);
  ASSERT_GT(port, 0) << cli.out() << cli.err();
  EXPECT_NE(cli.out().find("monitoring at https://127.0.0.1:"), std::string::npos) << cli.out();

  httplib::SSLClient client("127.0.0.1", port);
  client.set_ca_cert_path(devnet.ca_path.c_str());
  client.enable_server_certificate_verification(true);
  client.set_read_timeout(5);
  auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics) << httplib::to_string(metrics.error());
  EXPECT_EQ(metrics->status, 200);
  EXPECT_NE(metrics->body.find("kordan_miner_attempts_total"), std::string::npos);
  // Plain HTTP to the TLS port gets no figures.
  EXPECT_NE(get(port, "/metrics").status, 200);

  EXPECT_EQ(cli.signal_and_wait(SIGINT), 0) << cli.out() << cli.err();
}

}  // namespace
