// The monitoring endpoint of kordan-cli mine (--http ADDR:PORT): read-only GET /summary (JSON) and
// GET /metrics (Prometheus text), served on threads of its own from the figures the mining loop
// publishes, so that no client, however slow, touches the engine.
//
// Safe by default: it listens on loopback unless told otherwise; an address other machines can
// reach needs --http-token FILE, and then every request must carry "Authorization: Bearer <token>".
// --http-tls-cert and --http-tls-key serve it over TLS. Only kordan-cli's POSIX build has it.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "cli/args.h"
#include "cli/mine_figures.h"

inline constexpr std::size_t kMaxTokenFileBytes = 4096;
inline constexpr std::size_t kMinTokenLength = 16;

struct MonitorSettings {
  std::string host;  // numeric address to listen on
  int port = 0;      // 0: any free port
  bool loopback = true;
  std::string token;  // empty: requests need none (loopback only)
  std::string tls_cert;
  std::string tls_key;
};

// The --http, --http-token, --http-tls-cert and --http-tls-key options; nothing without --http.
// ADDR is a numeric IPv4 address, a bracketed IPv6 address or "localhost". Throws
// std::invalid_argument for a malformed address, a reachable address without a token, half a TLS
// pair, or an unusable token file.
std::optional<MonitorSettings> monitor_settings(const Args& args);

// The token in `path`: its first line, at least kMinTokenLength visible ASCII characters, in a
// regular file of at most kMaxTokenFileBytes that only its owner (this user) can read or change.
// Throws std::invalid_argument saying what is wrong, never quoting the token.
std::string read_token_file(const std::string& path);

class MineMonitor {
 public:
  // Listens and starts serving. Throws std::runtime_error when it cannot listen or TLS cannot be
  // set up.
  explicit MineMonitor(const MonitorSettings& settings);
  ~MineMonitor();
  MineMonitor(const MineMonitor&) = delete;
  MineMonitor& operator=(const MineMonitor&) = delete;

  // "http://127.0.0.1:9100", with the port actually bound.
  const std::string& url() const;
  // Replaces the figures every later request answers from.
  void publish(const MineFigures& figures);

  struct Server;

 private:
  std::unique_ptr<Server> server_;
};
