#pragma once
// A real HTTPS server on 127.0.0.1 for tests, on cpp-httplib.
//
//   test_tls::TestCa ca = test_tls::make_test_ca("Test CA");
//   test_tls::HttpsTestServer server(test_tls::issue_server_identity(ca));
//   server.http.Get("/status", [](const httplib::Request&, httplib::Response& res) { ... });
//   server.start();                       // free port, serving on a background thread
//   test_tls::ScopedTestRoots trust(ca.certificate_pem);
//   http_get_json(server.base_url() + "/status");
//
// Register handlers before start(). The destructor stops the server and waits for its
// thread, which waits for handlers still running: a handler that stalls must be released.
#include <atomic>
#include <string>
#include <thread>

#include <httplib.h>

#include "net/tests/test_ca.h"

namespace test_tls {

struct HttpsTestServer {
  explicit HttpsTestServer(ServerIdentity server_identity);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // Binds 127.0.0.1 on a free port and serves on a background thread; returns once the server
  // is running, so it can be stopped at any time after.
  void start();
  // "https://127.0.0.1:<port>"
  std::string base_url() const;

  ServerIdentity identity;
  httplib::SSLServer http;
  int port = 0;
  std::thread thread;
  std::atomic<bool> listen_returned{false};
};

}  // namespace test_tls
