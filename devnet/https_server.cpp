#include "devnet/https_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

thread_local bool close_requested = false;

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

// One TLS connection as the HTTP library reads and writes it. Reads stop at `read_deadline`
// however the bytes trickle in; a write gives up when it makes no progress for write_seconds.
class TlsStream : public httplib::Stream {
 public:
  TlsStream(SSL* ssl, int fd, double write_seconds)
      : ssl_(ssl), fd_(fd), write_seconds_(write_seconds) {}

  Clock::time_point read_deadline;
  bool read_failed = false;  // a read met its deadline or an error: the request was not whole

  bool is_readable() const override {
    pollfd entry{fd_, POLLIN, 0};
    return SSL_pending(ssl_) > 0 || ::poll(&entry, 1, 0) > 0;
  }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, after(write_seconds_)); }

  ssize_t read(char* data, size_t size) override {
    ssize_t n = transfer(data, size, read_deadline,
                         [&](char* buffer, int length) { return SSL_read(ssl_, buffer, length); });
    if (n < 0) read_failed = true;
    return n;
  }
  ssize_t write(const char* data, size_t size) override {
    return transfer(const_cast<char*>(data), size, after(write_seconds_),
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
  template <class Step>
  ssize_t transfer(char* data, size_t size, Clock::time_point deadline, Step step) {
    if (size == 0) return 0;
    int chunk = static_cast<int>(std::min<size_t>(size, INT_MAX));
    for (;;) {
      ERR_clear_error();
      int n = step(data, chunk);
      if (n > 0) return n;
      switch (SSL_get_error(ssl_, n)) {
        case SSL_ERROR_ZERO_RETURN:
          return 0;
        case SSL_ERROR_WANT_READ:
          if (!wait_for(fd_, POLLIN, deadline)) return -1;
          break;
        case SSL_ERROR_WANT_WRITE:
          if (!wait_for(fd_, POLLOUT, deadline)) return -1;
          break;
        default:
          return -1;
      }
    }
  }

  SSL* ssl_;
  int fd_;
  double write_seconds_;
};

}  // namespace

HttpsServer::HttpsServer(const std::string& cert_path, const std::string& key_path,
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
  // TLS writes to a socket the client already closed must fail, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::size_t workers = limits.workers;
  new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  set_keep_alive_max_count(limits.requests_per_connection);
}

HttpsServer::~HttpsServer() { SSL_CTX_free(tls_); }

void HttpsServer::close_connections() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
}

void HttpsServer::close_after_answer(httplib::Response& res) {
  close_requested = true;
  res.set_header("Connection", "close");
}

bool HttpsServer::admit(int fd, const std::string& address) {
  std::lock_guard lock(mutex_);
  if (closing_ || per_address_[address] >= limits.per_address) return false;
  per_address_[address] += 1;
  open_.insert(fd);
  return true;
}

void HttpsServer::release(int fd, const std::string& address) {
  std::lock_guard lock(mutex_);
  open_.erase(fd);
  if (--per_address_[address] == 0) per_address_.erase(address);
}

bool HttpsServer::process_and_close_socket(socket_t sock) {
  // A client over its share is closed before it costs a handshake.
  std::string address = peer_host(sock);
  if (admit(sock, address)) {
    serve(sock);
    release(sock, address);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

void HttpsServer::serve(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  SSL* ssl = SSL_new(tls_);
  if (ssl == nullptr || SSL_set_fd(ssl, fd) != 1) {
    SSL_free(ssl);
    return;
  }
  TlsStream stream(ssl, fd, limits.write_seconds);
  // The handshake and the first request's head share one deadline.
  stream.read_deadline = after(limits.head_seconds);
  bool handshaken = false;
  for (;;) {
    ERR_clear_error();
    int result = SSL_accept(ssl);
    if (result == 1) {
      handshaken = true;
      break;
    }
    int error = SSL_get_error(ssl, result);
    short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                   : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                   : 0;
    if (events == 0 || !wait_for(fd, events, stream.read_deadline)) break;
  }
  for (std::size_t served = 0; handshaken && served < limits.requests_per_connection; ++served) {
    if (served > 0) {
      if (SSL_pending(ssl) == 0 && !wait_for(fd, POLLIN, after(limits.idle_seconds))) break;
      stream.read_deadline = after(limits.head_seconds);
    }
    {
      std::lock_guard lock(mutex_);
      if (closing_) break;
    }
    close_requested = false;
    bool connection_closed = false;
    bool last = served + 1 == limits.requests_per_connection;
    bool ok = process_request(stream, last, connection_closed, [&](httplib::Request&) {
      stream.read_deadline = after(limits.body_seconds);
    });
    // After a request that was not read whole, what follows on the connection is no request.
    if (!ok || connection_closed || close_requested || stream.read_failed) break;
  }
  if (handshaken) SSL_shutdown(ssl);  // best effort: the socket is closed either way
  SSL_free(ssl);
  if (close_requested) drain(fd);
}

void HttpsServer::drain(int fd) {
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
