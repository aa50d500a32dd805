// The devnet's HTTPS server. The HTTP library parses requests and routes them; this server owns the
// connections themselves, so that no client can hold the node: the TLS handshake and a request's
// line and headers must arrive within one total deadline (a byte now and then does not extend
// it), a body within another, an idle kept-alive connection is closed, one client address may
// hold only so many connections at once, and shutdown closes every connection at once.
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <httplib.h>
#include <openssl/ssl.h>

struct ConnectionLimits {
  double head_seconds = 10;      // TLS handshake (first request) plus request line and headers
  double body_seconds = 10;      // the request body
  double idle_seconds = 5;       // a kept-alive connection waiting for its next request
  double write_seconds = 5;      // a write of the answer making no progress
  std::size_t per_address = 32;  // connections open at once from one client address
  std::size_t workers = 64;      // connections served at once, from all addresses
  std::size_t requests_per_connection = 100;
};

class HttpsServer : public httplib::Server {
 public:
  // Throws std::runtime_error when the certificate or its key cannot be used.
  HttpsServer(const std::string& cert_path, const std::string& key_path,
              const ConnectionLimits& limits = {});
  ~HttpsServer() override;

  // Ends every client connection now (their sockets are shut down, which wakes any wait on them)
  // and refuses new ones. With stop(), listen_after_bind() returns within moments.
  void close_connections();

  // Called by a handler: the connection closes after this answer (which says so), since the rest
  // of what the client sent (a refused body) was never read.
  static void close_after_answer(httplib::Response& res);

  const ConnectionLimits limits;

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool admit(int fd, const std::string& address);
  void release(int fd, const std::string& address);
  void serve(int fd);
  static void drain(int fd);

  SSL_CTX* tls_ = nullptr;
  std::mutex mutex_;  // guards the members below
  bool closing_ = false;
  std::set<int> open_;
  std::map<std::string, std::size_t> per_address_;
};
