#include "net/tests/https_test_server.h"

#include <chrono>
#include <stdexcept>

namespace test_tls {

HttpsTestServer::HttpsTestServer(ServerIdentity server_identity)
    : identity(std::move(server_identity)), http(identity.certificate.get(), identity.key.get()) {
  if (!http.is_valid()) throw std::runtime_error("test server: TLS set-up failed");
}

HttpsTestServer::~HttpsTestServer() {
  http.stop();
  if (thread.joinable()) thread.join();
}

void HttpsTestServer::start() {
  port = http.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
  thread = std::thread([this] {
    http.listen_after_bind();
    listen_returned = true;
  });
  // The server's stop() only acts on a loop that is already running: a server destroyed
  // before its loop started would never stop, and the destructor's join would wait forever.
  while (!http.is_running() && !listen_returned.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string HttpsTestServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port);
}

}  // namespace test_tls
