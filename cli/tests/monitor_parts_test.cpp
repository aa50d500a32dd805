// The small parts of the monitoring endpoint: its options and token file, and the two answers'
// texts, the metrics checked by Prometheus' own promtool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/mine_figures.h"
#include "cli/mine_monitor.h"

namespace {

// A folder of its own for each test, removed with everything in it at the end of the scope, even
// when an assertion leaves the test early.
struct TempFolder {
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kordan-monitor-XXXXXX").string();
    // mkdtemp writes the real name over the six X characters, so the pattern must be a writable
    // string; afterwards it holds the folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  // Writes first and sets the mode afterwards, so that 0400 can be asked for and the umask takes
  // no bits away. Using a name again overwrites the file, which works only if its earlier mode let
  // the owner write.
  std::string file(const std::string& name, const std::string& content, mode_t mode) const {
    std::string file_path = path + "/" + name;
    std::ofstream(file_path) << content;
    ::chmod(file_path.c_str(), mode);
    return file_path;
  }
  std::string path;
};

// Builds the parsed arguments directly, without parse_args, so option names are given without
// their leading dashes.
Args args_of(std::map<std::string, std::string> options) { return Args{{}, std::move(options)}; }

TEST(MonitorSettings, AddressesAndWhereTheyCanBeReachedFrom) {
  struct Case {
    const char* address;
    // The host without the brackets of an IPv6 address, and with localhost turned into 127.0.0.1.
    std::string host;
    int port;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:9100", "127.0.0.1", 9100, true},
      {"127.3.2.1:0", "127.3.2.1", 0, true},
      {"localhost:65535", "127.0.0.1", 65535, true},
      {"[::1]:9100", "::1", 9100, true},
      {"[::ffff:127.0.0.1]:1", "::ffff:127.0.0.1", 1, true},
      {"0.0.0.0:9100", "0.0.0.0", 9100, false},
      {"192.168.1.20:9100", "192.168.1.20", 9100, false},
      {"[::]:9100", "::", 9100, false},
  };
  TempFolder folder;
  const std::string token = folder.file("token", "0123456789abcdef0123\n", 0600);
  for (const Case& c : cases) {
    // Each row gets a token because the addresses that are not loopback are refused without one.
    auto settings = monitor_settings(args_of({{"http", c.address}, {"http-token", token}}));
    ASSERT_TRUE(settings) << c.address;
    EXPECT_EQ(settings->host, c.host) << c.address;
    EXPECT_EQ(settings->port, c.port) << c.address;
    EXPECT_EQ(settings->loopback, c.loopback) << c.address;
    EXPECT_EQ(settings->token, "0123456789abcdef0123") << c.address;
  }
  // Without --http there are no settings at all, and a loopback address needs no token.
  EXPECT_FALSE(monitor_settings(args_of({})));
  auto plain = monitor_settings(args_of({{"http", "127.0.0.1:0"}}));
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->token.empty());
}

// The port must be a whole number from 0 to 65535 with nothing after it, so -1, 65536 and 80x are
// refused. The host must be an address or localhost, not a name such as example.com. An IPv6
// address needs brackets, since in ::1:80 the port cannot be told from the address, and an IPv4
// address may not have them.
TEST(MonitorSettings, RefusesWhatIsMalformedOrUnguarded) {
  TempFolder folder;
  const std::string token = folder.file("token", "0123456789abcdef0123\n", 0600);
  struct Case {
    std::map<std::string, std::string> options;
    const char* message;
  } cases[] = {
      {{{"http", "0.0.0.0:9100"}}, "can be reached from other machines: give --http-token FILE"},
      {{{"http", "[::]:0"}}, "can be reached from other machines"},
      {{{"http", "10.0.0.1:80"}}, "can be reached from other machines"},
      {{{"http", "9100"}}, "--http needs ADDR:PORT"},
      {{{"http", "127.0.0.1:"}}, "--http needs ADDR:PORT"},
      {{{"http", "127.0.0.1:65536"}}, "--http needs ADDR:PORT"},
      {{{"http", "127.0.0.1:-1"}}, "--http needs ADDR:PORT"},
      {{{"http", "127.0.0.1:80x"}}, "--http needs ADDR:PORT"},
      {{{"http", "example.com:80"}}, "--http needs ADDR:PORT"},
      {{{"http", "::1:80"}}, "--http needs ADDR:PORT"},
      {{{"http", "[127.0.0.1]:80"}}, "--http needs ADDR:PORT"},
      {{{"http-token", token}}, "--http-token needs --http ADDR:PORT"},
      {{{"http", "127.0.0.1:0"}, {"http-tls-cert", "c.pem"}}, "go together"},
      {{{"http", "127.0.0.1:0"}, {"http-tls-key", "k.pem"}}, "go together"},
  };
  for (const Case& c : cases) {
    try {
      monitor_settings(args_of(c.options));
      // Reached only when nothing was thrown. It records the failure and lets the remaining rows
      // run.
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// `path`, given to another user when we may (as root); else a file root keeps readable for all.
std::string another_users(const std::string& path) {
  // Giving a file away takes root. The fallback ignores the path passed in and relies on
  // /etc/hostname being there.
  if (::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) == 0) return path;
  return "/etc/hostname";
}

// Ownership has to be judged before the mode: the fallback file is usually readable by all, yet
// the message expected for it is the one about the owner.
TEST(MonitorSettings, TokenFileMustBePrivateAndHoldAUsableToken) {
  TempFolder folder;
  const std::string secret = "s3cr3t-t0ken-value-1234";
  // Only the first line is the token, without its carriage return and line feed. The secret has 23
  // characters, above the minimum of 16.
  EXPECT_EQ(read_token_file(folder.file("ok", secret + "\r\nsecond line\n", 0600)), secret);
  EXPECT_EQ(read_token_file(folder.file("owner-read-only", secret, 0400)), secret);
  // The files are written while this table is built, so they all exist before the loop starts. In
  // the control row the literal is split after \x1b because a hex escape would otherwise swallow
  // the hex digits that follow. The large row is one byte over the limit, the smallest size that
  // must be refused.
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {folder.file("group", secret, 0640), "readable by no one else (mode 0640); chmod 600"},
      {another_users(folder.file("another user's", secret, 0600)), "belongs to another user"},
      {folder.file("world", secret, 0604), "(mode 0604)"},
      {folder.file("group-writable", secret, 0620), "(mode 0620)"},
      {folder.file("short", "abc\n", 0600), "shorter than 16 characters"},
      {folder.file("empty", "", 0600), "shorter than 16 characters"},
      {folder.file("spaces", "0123456789 abcdef0123", 0600), "visible ASCII"},
      {folder.file("control",
                   "0123456789\x1b"
                   "abcdef0123",
                   0600),
       "visible ASCII"},
      {folder.file("large", std::string(kMaxTokenFileBytes + 1, 'a'), 0600), "is larger than"},
      {folder.path + "/missing", "cannot read the token file"},
      {folder.path, "is not a regular file"},
  };
  for (const Case& c : cases) {
    try {
      read_token_file(c.path);
      ADD_FAILURE() << c.path << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // Error texts end up on screens and in logs, so they must not quote the token, even where
      // the file does hold it.
      EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << e.what();
      // Only the owner can chmod a file.
      if (std::string(c.message) == "belongs to another user") {
        EXPECT_EQ(std::string(e.what()).find("chmod"), std::string::npos) << e.what();
      }
    }
  }
}

// A TLS key others can read lets them pose as the endpoint: said on standard error, not refused.
TEST(MonitorSettings, ATlsKeyOthersCanReadIsWarnedAbout) {
  TempFolder folder;
  struct Case {
    mode_t mode;
    // A part of the warning; the 0640 row spells it out in full, with the command that mends it.
    std::string warning;  // empty: none
  } cases[] = {
      {0600, ""},
      {0640, "WARNING: the TLS key " + folder.path +
                 "/key.pem must be readable by no one else (mode 0640); chmod 600 " + folder.path +
                 "/key.pem\n"},
      {0644, "(mode 0644)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string key = folder.file("key.pem", "not really a key", c.mode);
    ::chmod(key.c_str(), c.mode);
    // The capture surrounds just the one call, and it has to be fetched before the next round can
    // start another.
    testing::internal::CaptureStderr();
    // cert.pem is never written and the key file holds no key, so this passes only while
    // monitor_settings leaves loading them to a later step.
    monitor_settings(args_of({{"http", "127.0.0.1:0"},
                              {"http-tls-cert", folder.path + "/cert.pem"},
                              {"http-tls-key", key}}));
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.warning.empty()) {
      // Nothing at all may be said for a private key file, not merely no warning about its mode.
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    }
  }
}

// Figures of a run whose node sent hostile texts: quotes, backslashes, line breaks, escapes.
MineFigures hostile_figures() {
  MineFigures f;
  f.version = "0.1.0";
  f.hash_path = "avx2x8";
  f.threads = 2;
  f.address = "KRD0123456789abcdef0123456789abcdef01234567";
  f.uptime_seconds = 12.5;
  // The spans are 10 s, 60 s and 15 min, in that order. The threads below add up to these totals:
  // 500.25 + 500.25 = 1000.5, 490 + 490.25 = 980.25, and 6000 + 6500 = 12500 attempts.
  f.rates = {1000.5, 990.0, 980.25};
  f.thread_rates = {{500.25, 495.0, 490.0}, {500.25, 495.0, 490.25}};
  f.thread_attempts = {6000, 6500};
  MiningSnapshot& s = f.snapshot;
  s.running = true;
  s.has_work = true;
  s.block_index = 42;
  s.pool_mode = true;
  s.node = "https://pool.example:8443/a\"b\\c\nd\x1b[2J";
  s.attempts = 12500;
  s.accepted_shares = 7;
  s.rejected_shares = 2;
  s.blocks_found = 1;
  // Each count its own value, so that one served in the place of another shows.
  s.solutions_stale = 3;
  s.solutions_dropped = 4;
  s.submit_failures = 5;
  s.submissions_queued = 6;
  s.submissions_in_flight = 8;
  // The sum is 35, which both tests below expect. blocks_found is left out because a block is not
  // an outcome apart from these.
  s.solutions_found = 7 + 2 + 3 + 4 + 5 + 6 + 8;
  s.status = kStatusReconnecting;
  // Long enough that it must be cut, with control characters at the front where the cut cannot
  // remove them.
  s.last_event = "rejected: \x1b]0;owned\x07" + std::string(1000, 'x');
  return f;
}

// Returns what promtool printed and sets exit_code to its status, or to -1 if it did not exit
// normally.
std::string run_promtool(const std::string& text, int& exit_code) {
  TempFolder folder;
  const std::string input = folder.file("metrics.txt", text, 0600);
  // The shell gets the path unquoted, so the temporary folder's path must hold no spaces. 2>&1
  // brings error output into the returned text as well.
  const std::string command = std::string(KORDAN_PROMTOOL) + " check metrics < " + input + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run promtool");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // Closed only after reading to the end, so that the child is not cut off while it still writes.
  int status = ::pclose(pipe);
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST(MonitorAnswers, MetricsPassPromtoolAndEscapeWhatTheNodeSent) {
  const MineFigures f = hostile_figures();
  const std::string text = metrics_text(f);
  int exit_code = -1;
  std::string verdict = run_promtool(text, exit_code);
  EXPECT_EQ(exit_code, 0) << verdict << "\n" << text;
  EXPECT_EQ(verdict, "") << text;  // no lint finding either

  // The line feed at the end of an entry pins the whole value: without it, 12500 would also match
  // 125001.
  for (const char* line : {
           "kordan_miner_attempts_total 12500\n",
           "kordan_miner_accepted_shares_total 7\n",
           "kordan_miner_rejected_shares_total 2\n",
           "kordan_miner_blocks_total 1\n",
           "kordan_miner_solutions_found_total 35\n",
           "kordan_miner_solutions_stale_total 3\n",
           "kordan_miner_solutions_dropped_total 4\n",
           "kordan_miner_submit_failures_total 5\n",
           "kordan_miner_submissions_queued 6\n",
           "kordan_miner_submissions_in_flight 8\n",
           "kordan_miner_hashes_per_second{window=\"10s\"} 1000.5\n",
           "kordan_miner_thread_hashes_per_second{thread=\"1\",window=\"15m\"} 490.25\n",
           "kordan_miner_thread_attempts_total{thread=\"0\"} 6000\n",
           "kordan_miner_status{state=\"reconnecting\"} 1\n",
           "kordan_miner_status{state=\"connected\"} 0\n",
           "kordan_miner_job_index 42\n",
           "mode=\"pool\"",
           // Quote, backslash and line feed escaped; the escape character made printable.
           "kordan_miner_node_info{node=\"https://pool.example:8443/a\\\"b\\\\c?d?[2J\"} 1\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // A raw escape character from a node could drive the terminal of whoever prints the metrics.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(MonitorAnswers, SummaryNamesEveryFigureAndCutsOutsideText) {
  // Text that is not valid JSON makes parse throw, which fails the test.
  const nlohmann::json summary = nlohmann::json::parse(summary_json(hostile_figures()));
  EXPECT_EQ(summary.at("version"), "0.1.0");
  EXPECT_EQ(summary.at("hash_path"), "avx2x8");
  EXPECT_EQ(summary.at("threads"), 2);
  EXPECT_EQ(summary.at("uptime_seconds"), 12.5);
  EXPECT_EQ(summary.at("hash_rate").at("10s"), 1000.5);
  EXPECT_EQ(summary.at("hash_rate").at("60s"), 990.0);
  EXPECT_EQ(summary.at("hash_rate").at("15m"), 980.25);
  ASSERT_EQ(summary.at("thread_hash_rates").size(), 2u);
  EXPECT_EQ(summary.at("thread_hash_rates")[1].at("thread"), 1);
  EXPECT_EQ(summary.at("thread_hash_rates")[1].at("15m"), 490.25);
  EXPECT_EQ(summary.at("thread_hash_rates")[1].at("attempts"), 6500);
  EXPECT_EQ(summary.at("attempts"), 12500);
  EXPECT_EQ(summary.at("accepted_shares"), 7);
  EXPECT_EQ(summary.at("rejected_shares"), 2);
  EXPECT_EQ(summary.at("blocks_found"), 1);
  EXPECT_EQ(summary.at("solutions_found"), 35);
  EXPECT_EQ(summary.at("solutions_stale"), 3);
  EXPECT_EQ(summary.at("solutions_dropped"), 4);
  EXPECT_EQ(summary.at("submit_failures"), 5);
  EXPECT_EQ(summary.at("submissions_queued"), 6);
  EXPECT_EQ(summary.at("submissions_in_flight"), 8);
  EXPECT_EQ(summary.at("mode"), "pool");
  // status carries the full status text, while state is a short word, the same one the metrics use
  // as a label.
  EXPECT_EQ(summary.at("status"), kStatusReconnecting);
  EXPECT_EQ(summary.at("state"), "reconnecting");
  EXPECT_EQ(summary.at("job_index"), 42);
  EXPECT_EQ(summary.at("address"), "KRD0123456789abcdef0123456789abcdef01234567");
  const std::string node = summary.at("node");
  // Parsing undoes the JSON escapes, so the quote and the backslash come back as they were, while
  // the line feed and the escape character have each become a question mark.
  EXPECT_EQ(node, "https://pool.example:8443/a\"b\\c?d?[2J");
  const std::string event = summary.at("last_event");
  EXPECT_EQ(event.find('\x1b'), std::string::npos);
  // More than 1000 characters went in; at most 210 may come out, the closing dots included.
  EXPECT_LE(event.size(), 210u);
  EXPECT_EQ(event.substr(event.size() - 3), "...");

  // Default figures stand for a run that has no job yet. job_index is then null, not 0, so that it
  // cannot be taken for a real index.
  MineFigures before_first_job;
  before_first_job.snapshot.status = kStatusConnecting;
  const nlohmann::json early = nlohmann::json::parse(summary_json(before_first_job));
  EXPECT_TRUE(early.at("job_index").is_null());
  EXPECT_EQ(early.at("mode"), "");
  EXPECT_EQ(early.at("state"), "connecting");
}

}  // namespace
