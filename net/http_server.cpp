#include "net/http_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <memory>
#include <openssl/err.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Connections the kernel completes and holds until the accepting thread takes them (which it does
// at once, to admit or close them).
constexpr int kAcceptQueue = 128;

thread_local bool close_requested = false;
// The server and connection a worker thread is serving, so that a handler ending the connection
// gives up its address's share at once.
thread_local HttpServer* serving_server = nullptr;
thread_local int serving_fd = -1;
// Set while the accepting thread hands a connection over to be admitted or closed at once, before
// a worker serves it; `admitted` is the verdict.
thread_local bool admitting = false;
thread_local bool admitted = false;

// The answers after which the connection ends: the client sent what was no request, or was refused.
bool ends_connection(int status) {
  return status == 400 || status == 401 || status == 405 || status == 413 || status == 414;
}

Clock::time_point after(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Waits until the socket is ready for `events` or `deadline` passes; false on the deadline, an
// error or a socket shut down under it.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    return (entry.revents & (POLLERR | POLLNVAL)) == 0;
  }
}

std::string numeric_host(const sockaddr_storage& address, socklen_t length, int* port) {
  char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
  ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  if (port != nullptr) *port = std::atoi(service);
  std::string text = host;
  // A client on IPv4 reaching a dual-stack socket is still the same address.
  if (text.rfind("::ffff:", 0) == 0 && text.find('.') != std::string::npos) text = text.substr(7);
  return text;
}

std::string peer_host(int fd, int* port = nullptr) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
  return numeric_host(address, length, port);
}

// One connection, plain or TLS, as the HTTP library reads and writes it. Reads stop at
// `read_deadline` however the bytes trickle in, and once `head_budget` bytes of a request's line
// and headers were taken; a write gives up when it makes no progress for write_seconds.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(SSL* ssl, int fd, double write_seconds)
      : ssl_(ssl), fd_(fd), write_seconds_(write_seconds) {}

  Clock::time_point read_deadline;
  std::size_t head_budget = 0;  // bytes the parser may still take before the body starts
  bool read_failed = false;     // a read met its deadline, the budget or an error
  bool head_too_long = false;   // the request's line and headers outgrew head_budget
  bool line_ended = false;      // the request line arrived whole

  void start_request(std::size_t budget) {
    head_budget = budget;
    head_too_long = false;
    line_ended = false;
  }

  bool is_readable() const override {
    if (buffered_ < filled_) return true;
    pollfd entry{fd_, POLLIN, 0};
    return (ssl_ != nullptr && SSL_pending(ssl_) > 0) || ::poll(&entry, 1, 0) > 0;
  }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, after(write_seconds_)); }

  ssize_t read(char* data, size_t size) override {
    if (size == 0) return 0;
    if (head_budget == 0) {
      read_failed = true;
      head_too_long = true;
      return -1;
    }
    size = std::min(size, head_budget);
    ssize_t n =
        ssl_ != nullptr
            ? transfer(data, size, read_deadline, POLLIN,
                       [&](char* buffer, int length) { return SSL_read(ssl_, buffer, length); })
            : read_plain(data, size);
    if (n < 0) read_failed = true;
    if (n > 0 && head_budget != SIZE_MAX) {
      head_budget -= static_cast<std::size_t>(n);
      if (!line_ended && std::memchr(data, '\n', static_cast<size_t>(n)) != nullptr)
        line_ended = true;
    }
    return n;
  }
  ssize_t write(const char* data, size_t size) override {
    if (ssl_ == nullptr) {
      return transfer(
          const_cast<char*>(data), size, after(write_seconds_), POLLOUT, [&](char* buffer, int n) {
            return static_cast<int>(::send(fd_, buffer, static_cast<size_t>(n), MSG_NOSIGNAL));
          });
    }
    return transfer(const_cast<char*>(data), size, after(write_seconds_), POLLOUT,
                    [&](char* buffer, int n) { return SSL_write(ssl_, buffer, n); });
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_host(fd_, &port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      ip = numeric_host(address, length, &port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // The parser takes a request a byte at a time: plain sockets are read a buffer at a time.
  ssize_t read_plain(char* data, size_t size) {
    if (buffered_ == filled_) {
      ssize_t n =
          transfer(buffer_, sizeof buffer_, read_deadline, POLLIN, [&](char* into, int length) {
            return static_cast<int>(::recv(fd_, into, static_cast<size_t>(length), 0));
          });
      if (n <= 0) return n;
      buffered_ = 0;
      filled_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, filled_ - buffered_);
    std::memcpy(data, buffer_ + buffered_, n);
    buffered_ += n;
    return static_cast<ssize_t>(n);
  }

  // One step of `step` (SSL_read, SSL_write, recv or send) at a time until it moves bytes, waiting
  // for the socket in between.
  template <class Step>
  ssize_t transfer(char* data, size_t size, Clock::time_point deadline, short plain_wait,
                   Step step) {
    if (size == 0) return 0;
    int chunk = static_cast<int>(std::min<size_t>(size, INT_MAX));
    for (;;) {
      short wait = 0;
      if (ssl_ != nullptr) {
        ERR_clear_error();
        int n = step(data, chunk);
        if (n > 0) return n;
        switch (SSL_get_error(ssl_, n)) {
          case SSL_ERROR_ZERO_RETURN:
            return 0;
          case SSL_ERROR_WANT_READ:
            wait = POLLIN;
            break;
          case SSL_ERROR_WANT_WRITE:
            wait = POLLOUT;
            break;
          default:
            return -1;
        }
      } else {
        int n = step(data, chunk);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        wait = plain_wait;
      }
      if (!wait_for(fd_, wait, deadline)) return -1;
    }
  }

  SSL* ssl_;
  int fd_;
  double write_seconds_;
  char buffer_[4096];
  size_t buffered_ = 0;  // next unread byte of buffer_
  size_t filled_ = 0;
};

// Each connection the HTTP library accepts goes first, on the accepting thread, to the server to be
// admitted or closed at once (the library accepts without limit), then to a worker. Counting a
// connection from the moment it is accepted, not from when a worker takes it, keeps one client
// address to its share of the workers and their queue: places stay free for the others.
class AdmittingWorkers : public httplib::TaskQueue {
 public:
  explicit AdmittingWorkers(std::size_t workers) : pool_(workers) {}

  void enqueue(std::function<void()> task) override {
    admitting = true;
    admitted = false;
    task();
    admitting = false;
    if (admitted) pool_.enqueue(std::move(task));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
};

}  // namespace

HttpServer::HttpServer(const ConnectionLimits& connection_limits) : limits(connection_limits) {
  set_up_workers();
}

HttpServer::HttpServer(const std::string& cert_path, const std::string& key_path,
                       const ConnectionLimits& connection_limits)
    : limits(connection_limits) {
  tls_ = SSL_CTX_new(TLS_server_method());
  if (tls_ == nullptr || SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate_chain_file(tls_, cert_path.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls_, key_path.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(tls_) != 1) {
    if (tls_ != nullptr) SSL_CTX_free(tls_);
    throw std::runtime_error("cannot set up TLS with " + cert_path + " and " + key_path);
  }
  // Renegotiation would let a client make the server redo handshakes at will.
  SSL_CTX_set_options(tls_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(tls_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  set_up_workers();
}

void HttpServer::set_up_workers() {
  // Writes to a socket the client already closed must fail, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::size_t workers = limits.workers;
  new_task_queue = [workers] { return new AdmittingWorkers(workers); };
  set_keep_alive_max_count(limits.requests_per_connection);
  httplib::Server::set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& req, httplib::Response& res) {
        auto handled = httplib::Server::HandlerResponse::Unhandled;
        if (error_answer_) handled = error_answer_(req, res);
        if (ends_connection(res.status)) close_after_answer(res);
        return handled;
      }));
}

HttpServer& HttpServer::set_error_handler(httplib::Server::HandlerWithResponse handler) {
  error_answer_ = std::move(handler);
  return *this;
}

HttpServer& HttpServer::set_error_handler(httplib::Server::Handler handler) {
  // As the HTTP library takes a handler without a verdict: the answer is the handler's.
  return set_error_handler(httplib::Server::HandlerWithResponse(
      [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        handler(req, res);
        return httplib::Server::HandlerResponse::Handled;
      }));
}

bool HttpServer::bind_to_port(const std::string& host, int port, int socket_flags) {
  if (!httplib::Server::bind_to_port(host, port, socket_flags)) return false;
  ::listen(svr_sock_, kAcceptQueue);
  return true;
}

int HttpServer::bind_to_any_port(const std::string& host, int socket_flags) {
  int port = httplib::Server::bind_to_any_port(host, socket_flags);
  if (port > 0) ::listen(svr_sock_, kAcceptQueue);
  return port;
}

HttpServer::~HttpServer() {
  if (tls_ != nullptr) SSL_CTX_free(tls_);
}

void HttpServer::close_connections() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  for (const auto& connection : open_) ::shutdown(connection.first, SHUT_RDWR);
}

void HttpServer::close_after_answer(httplib::Response& res) {
  close_requested = true;
  // The connection ends with this answer: its address's share is free before the answer goes
  // out, so that a client that opens its next connection as soon as it has read it is served.
  if (serving_server != nullptr) serving_server->release(serving_fd);
  if (res.get_header_value("Connection") != "close") res.set_header("Connection", "close");
}

bool HttpServer::admit(int fd) {
  std::string address = peer_host(fd);
  std::lock_guard lock(mutex_);
  auto held = per_address_.find(address);
  if (closing_ || open_.size() >= limits.workers + limits.waiting ||
      (held != per_address_.end() && held->second >= limits.per_address))
    return false;
  per_address_[address] += 1;
  open_.emplace(fd, std::move(address));
  return true;
}

void HttpServer::release(int fd) {
  std::lock_guard lock(mutex_);
  auto connection = open_.find(fd);
  if (connection == open_.end()) return;
  auto held = per_address_.find(connection->second);
  if (held != per_address_.end() && --held->second == 0) per_address_.erase(held);
  open_.erase(connection);
}

bool HttpServer::process_and_close_socket(socket_t sock) {
  if (admitting) {
    // On the accepting thread: a client over its share, or beyond every worker and queue place, is
    // closed before it costs a handshake; an admitted one waits for a worker.
    admitted = admit(sock);
    if (admitted) return true;
  } else {
    serving_server = this;
    serving_fd = sock;
    bool unread = serve(sock);
    serving_server = nullptr;
    serving_fd = -1;
    // The connection is over: its address's share is free again before the courtesy below, so
    // that a client that opens its next connection at once is not turned away.
    release(sock);
    if (unread) drain(sock);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

bool HttpServer::serve(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
  if (tls_ != nullptr) {
    ssl.reset(SSL_new(tls_));
    if (ssl == nullptr || SSL_set_fd(ssl.get(), fd) != 1) return false;
  }
  ConnectionStream stream(ssl.get(), fd, limits.write_seconds);
  // The handshake and the first request's head share one deadline.
  stream.read_deadline = after(limits.head_seconds);
  bool handshaken = ssl == nullptr;
  while (!handshaken) {
    ERR_clear_error();
    int result = SSL_accept(ssl.get());
    if (result == 1) {
      handshaken = true;
      break;
    }
    int error = SSL_get_error(ssl.get(), result);
    short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                   : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                   : 0;
    if (events == 0 || !wait_for(fd, events, stream.read_deadline)) break;
  }
  for (std::size_t served = 0; handshaken && served < limits.requests_per_connection; ++served) {
    if (served > 0) {
      if (!stream.is_readable() && !wait_for(fd, POLLIN, after(limits.idle_seconds))) break;
      stream.read_deadline = after(limits.head_seconds);
    }
    {
      std::lock_guard lock(mutex_);
      if (closing_) break;
    }
    close_requested = false;
    bool connection_closed = false;
    bool last = served + 1 == limits.requests_per_connection;
    stream.start_request(limits.head_bytes);
    bool ok = process_request(stream, last, connection_closed, [&](httplib::Request&) {
      stream.read_deadline = after(limits.body_seconds);
      stream.head_budget = SIZE_MAX;  // bodies are bounded by their handlers
    });
    // The HTTP library answers headers beyond the budget (400) but gives up on a request line
    // that never ended: that one is too long.
    if (!ok && stream.head_too_long && !stream.line_ended) answer_line_too_long(stream);
    // After a request that was not read whole, what follows on the connection is no request.
    if (!ok || connection_closed || close_requested || stream.read_failed) break;
  }
  if (handshaken && ssl != nullptr) SSL_shutdown(ssl.get());  // best effort: closed either way
  return close_requested || stream.read_failed;
}

void HttpServer::answer_line_too_long(httplib::Stream& stream) {
  httplib::Request req;
  httplib::Response res;
  res.status = 414;
  if (error_answer_) error_answer_(req, res);
  close_after_answer(res);
  if (!res.has_header("Content-Type")) res.set_header("Content-Type", "text/plain");
  std::string head = "HTTP/1.1 414 URI Too Long\r\n";
  for (const auto& [name, value] : res.headers)
    if (name != "Content-Length") head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n\r\n";
  const std::string answer = head + res.body;
  for (std::size_t sent = 0; sent < answer.size();) {
    ssize_t n = stream.write(answer.data() + sent, answer.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

void HttpServer::drain(int fd) {
  // Closing a socket with unread bytes resets the connection, and the client may lose the answer
  // it has not read yet. What it still sends is read and dropped, for a moment at most.
  ::shutdown(fd, SHUT_WR);
  auto until = after(0.5);
  char buffer[16384];
  std::size_t dropped = 0;
  while (dropped < (4u << 20) && wait_for(fd, POLLIN, until)) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    dropped += static_cast<std::size_t>(n);
  }
}
