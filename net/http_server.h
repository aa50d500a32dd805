// An HTTP server, plain or over TLS, that owns its connections so that no client can hold it:
// a request's line and headers (after the TLS handshake, on a first request) must arrive within one
// total deadline (a byte now and then does not extend it) and within a byte budget, a body within
// another deadline, an idle kept-alive connection is closed, one client address may hold only so
// many connections at once (counted from the moment they are accepted, queued ones too, so that
// the other addresses always find a place), connections beyond what the workers and their queue
// take are closed at once, a refused request ends its connection, and shutdown closes every
// connection at once. The HTTP library parses requests and routes them.
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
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

  // As the HTTP library's, with room for more connections waiting to be accepted than its 5: a
  // burst from one client that fills the kernel's queue would have every other client's connection
  // dropped there, to be tried again only after a second or more.
  bool bind_to_port(const std::string& host, int port, int socket_flags = 0);
  int bind_to_any_port(const std::string& host, int socket_flags = 0);

  // Ends every client connection now (their sockets are shut down, which wakes any wait on them)
  // and refuses new ones. With stop(), listen_after_bind() returns within moments.
  void close_connections();

  // Called by a handler: the connection closes after this answer (which says so), since the rest
  // of what the client sent (a refused body) was never read.
  static void close_after_answer(httplib::Response& res);

  // The handler for every answer of 400 and above, as the HTTP library's (which it replaces: set
  // it here, not through httplib::Server). Whatever it does, the connection closes after a 400,
  // 401, 405, 413 or 414: the client sent what was not a request, or what was refused, and what
  // follows on that connection is not taken as its next request.
  HttpServer& set_error_handler(httplib::Server::HandlerWithResponse handler);
  HttpServer& set_error_handler(httplib::Server::Handler handler);

  const ConnectionLimits limits;

 private:
  void set_up_workers();
  bool process_and_close_socket(socket_t sock) override;
  bool admit(int fd);
  void release(int fd);
  // Serves the connection's requests; true when the client may have sent what was not read.
  bool serve(int fd);
  void answer_line_too_long(httplib::Stream& stream);
  static void drain(int fd);

  SSL_CTX* tls_ = nullptr;                             // none: plain HTTP
  httplib::Server::HandlerWithResponse error_answer_;  // the one set_error_handler was given
  std::mutex mutex_;                                   // guards the members below
  bool closing_ = false;
  std::map<int, std::string> open_;  // accepted connections, queued or served: their client address
  std::map<std::string, std::size_t> per_address_;
};
