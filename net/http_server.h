// An HTTP server, plain or over TLS, that owns its connections so that no client can hold it:
// a request's line and headers (after the TLS handshake, on a first request) must arrive within one
// total deadline (a byte now and then does not extend it) and within a byte budget, a body within
// another deadline, an idle kept-alive connection is closed, one client address may hold only so
// many connections at once, connections beyond what the workers and their queue take are closed
// at once, and shutdown closes every connection at once. The HTTP library parses requests and
// routes them.
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <httplib.h>
#include <openssl/ssl.h>

struct ConnectionLimits {
  double head_seconds = 10;           // TLS handshake (first request) plus request line and headers
  double body_seconds = 10;           // the request body
  double idle_seconds = 5;            // a kept-alive connection waiting for its next request
  double write_seconds = 5;           // a write of the answer making no progress
  std::size_t head_bytes = 64 << 10;  // request line and headers, as the parser takes them in
  std::size_t per_address = 32;       // connections open at once from one client address
  std::size_t workers = 64;           // connections served at once, from all addresses
  std::size_t waiting = 64;           // connections accepted while every worker is busy
  std::size_t requests_per_connection = 100;
};

class HttpServer : public httplib::Server {
 public:
  // Plain HTTP.
  explicit HttpServer(const ConnectionLimits& limits = {});
  // HTTPS with a certificate chain and its key (PEM files). Throws std::runtime_error when they
  // cannot be used.
  HttpServer(const std::string& cert_path, const std::string& key_path,
             const ConnectionLimits& limits = {});
  ~HttpServer() override;

  // Ends every client connection now (their sockets are shut down, which wakes any wait on them)
  // and refuses new ones. With stop(), listen_after_bind() returns within moments.
  void close_connections();

  // Called by a handler: the connection closes after this answer (which says so), since the rest
  // of what the client sent (a refused body) was never read.
  static void close_after_answer(httplib::Response& res);

  const ConnectionLimits limits;

 private:
  void set_up_workers();
  bool process_and_close_socket(socket_t sock) override;
  bool admit(int fd, const std::string& address);
  void release(int fd, const std::string& address);
  void serve(int fd);
  static void drain(int fd);

  SSL_CTX* tls_ = nullptr;  // none: plain HTTP
  std::mutex mutex_;        // guards the members below
  bool closing_ = false;
  std::set<int> open_;
  std::map<std::string, std::size_t> per_address_;
};
