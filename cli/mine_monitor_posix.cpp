// The monitoring endpoint on the shared HTTP server: a few workers, small requests, short
// deadlines. Handlers copy the published figures under the monitor's own lock and format them
// after letting go; the engine is never touched from here.
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "cli/mine_monitor.h"
#include "cli/password.h"
#include "net/http_server.h"
#include "net/metrics_text.h"

namespace {

// A scraper or two and a person with curl: a handful of connections is plenty, and a client that
// wants more is closed rather than queued. One address holds at most three: a worker is always
// left for the others, however its connections take their time.
ConnectionLimits monitor_limits() {
  ConnectionLimits limits;
  limits.head_seconds = 5;
  limits.body_seconds = 5;
  limits.idle_seconds = 10;  // longer than a 1 s scrape interval keeps the connection alive
  limits.write_seconds = 5;
  limits.head_bytes = 8 << 10;
  limits.per_address = 3;
  limits.workers = 4;
  limits.waiting = 4;
  return limits;
}

std::string url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Compares digests, not the texts: equal lengths, and no early exit that times the match.
bool same_secret(const std::string& given, const std::string& expected) {
  unsigned char a[SHA256_DIGEST_LENGTH], b[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(given.data()), given.size(), a);
  SHA256(reinterpret_cast<const unsigned char*>(expected.data()), expected.size(), b);
  return CRYPTO_memcmp(a, b, sizeof a) == 0;
}

// The credentials of an "Authorization: Bearer TOKEN" header, the scheme's name in any letter case
// as HTTP has it; nothing for another scheme.
std::string bearer_credentials(const std::string& header) {
  constexpr std::string_view scheme = "bearer";
  if (header.size() <= scheme.size() || header[scheme.size()] != ' ') return "";
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return "";
  }
  std::size_t start = header.find_first_not_of(' ', scheme.size());
  return start == std::string::npos ? "" : header.substr(start);
}

void answer_text(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

struct MineMonitor::Server {
  std::unique_ptr<HttpServer> http;
  std::string token;
  std::string url;
  std::thread serving;
  std::atomic<bool> ended{false};  // listen_after_bind returned

  std::mutex figures_mutex;
  MineFigures figures;  // guarded by figures_mutex

  MineFigures copy() {
    std::lock_guard lock(figures_mutex);
    return figures;
  }
};

MineMonitor::MineMonitor(const MonitorSettings& settings) : server_(std::make_unique<Server>()) {
  Server& s = *server_;
  s.token = settings.token;
  const bool tls = !settings.tls_cert.empty();
  s.http = tls ? std::make_unique<HttpServer>(settings.tls_cert, settings.tls_key, monitor_limits())
               : std::make_unique<HttpServer>(monitor_limits());

  s.http->set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    if (!s.token.empty() &&
        !same_secret(bearer_credentials(req.get_header_value("Authorization")), s.token)) {
      res.set_header("WWW-Authenticate", "Bearer");
      answer_text(res, 401, "a bearer token is needed\n");
      HttpServer::close_after_answer(res);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      answer_text(res, 405, "read-only: GET /summary or GET /metrics\n");
      HttpServer::close_after_answer(res);  // a body, if any, was never read
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.http->Get("/summary", [&s](const httplib::Request&, httplib::Response& res) {
    res.set_content(summary_json(s.copy()), "application/json");
  });
  s.http->Get("/metrics", [&s](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics_text(s.copy()), kMetricsContentType);
  });
  s.http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    answer_text(res, res.status,
                res.status == 404   ? "no such path: GET /summary or GET /metrics\n"
                : res.status == 414 ? "the request line is too long\n"
                                    : "the request could not be read\n");
  });
  s.http->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        answer_text(res, 500, "internal error\n");
      });

  int port = settings.port;
  if (port == 0) {
    port = s.http->bind_to_any_port(settings.host);
  } else if (!s.http->bind_to_port(settings.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    throw std::runtime_error("cannot listen on " + url_host(settings.host) + ":" +
                             std::to_string(settings.port) + " for --http");
  }
  s.url = std::string(tls ? "https://" : "http://") + url_host(settings.host) + ":" +
          std::to_string(port);
  s.serving = std::thread([&s] {
    s.http->listen_after_bind();
    s.ended = true;
  });
  // stop() ends only a server that runs already: one asked earlier would serve on forever.
  while (!s.http->is_running() && !s.ended)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

MineMonitor::~MineMonitor() {
  Server& s = *server_;
  s.http->stop();
  s.http->close_connections();  // a slow client must not hold the exit
  if (s.serving.joinable()) s.serving.join();
  wipe(s.token);
}

const std::string& MineMonitor::url() const { return server_->url; }

void MineMonitor::publish(const MineFigures& figures) {
  std::lock_guard lock(server_->figures_mutex);
  server_->figures = figures;
}
