/*
 * Opens TCP connections to a server on the loopback address and speaks raw HTTP over them, so that
 * a test decides each byte sent and sees each byte received. The single-connection helpers work on
 * a bare descriptor that the caller must close, and they wait with poll against a fixed deadline.
 * PressingClients instead drives many non-blocking connections from one background thread, which
 * owns their descriptors and shares two counters and a stop flag with the test.
 */
#include "net/tests/plain_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace test_clients {

using Clock = std::chrono::steady_clock;

// A connection from `source` to 127.0.0.1:port; without `wait`, one still being made (a
// non-blocking socket, writable once connected).
int start_connection(const std::string& source, int port, bool wait) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The local port is left at 0, so the system picks a free one and only the address is fixed. A
  // non-blocking connect normally reports EINPROGRESS, which is no failure here; its result is
  // read later from SO_ERROR.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 &&
       (wait || errno != EINPROGRESS))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int connect_from(const std::string& source, int port) {
  return start_connection(source, port, true);
}

int Answer::status() const {
  // The code starts at offset 9, after "HTTP/1.1 ", and its three digits need 12 characters in
  // all.
  if (text.rfind("HTTP/1.", 0) != 0 || text.size() < 12) return -1;
  return std::atoi(text.c_str() + 9);
}

bool Answer::says_close() const {
  std::size_t head_end = text.find("\r\n\r\n");
  return text.substr(0, head_end).find("\r\nConnection: close\r\n") != std::string::npos;
}

Answer read_answer(int fd, std::chrono::milliseconds limit) {
  Answer answer;
  const auto until = Clock::now() + limit;
  for (;;) {
    std::size_t head_end = answer.text.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      std::size_t length_at = answer.text.find("\r\nContent-Length: ");
      // A Content-Length found after the head belongs to the body and is ignored, as is none at
      // all, since npos is larger than any position. 18 is the length of the searched text, line
      // break included.
      std::size_t length = length_at < head_end
                               ? std::strtoul(answer.text.c_str() + length_at + 18, nullptr, 10)
                               : 0;
      // With the head ending at 40 and a length of 5, the answer is complete at 49 bytes: 4 are
      // the blank line's.
      if (answer.text.size() >= head_end + 4 + length) return answer;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd entry{fd, POLLIN, 0};
    // The time left is counted from one deadline, so a server that trickles bytes cannot extend
    // it. The check for zero also keeps a negative timeout from poll, which would wait forever.
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return answer;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      answer.closed = true;
      return answer;
    }
    answer.text.append(buffer, static_cast<std::size_t>(n));
  }
}

bool send_all(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    // A send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, a connection
    // closed by the server would end the test program with SIGPIPE.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool closed_within(int fd, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd entry{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    // Waiting data is read and dropped, because the end of the stream shows only after it.
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
  }
}

PressingClients::PressingClients(std::string source, int port, int count, std::string line) {
  thread = std::thread([this, source = std::move(source), port, count, line = std::move(line)] {
    struct Connection {
      int fd = -1;
      bool connected = false;
      bool answered = false;
      Clock::time_point retry;  // of the connection, when closed; of the line, when open
    };
    auto send_line = [&line](Connection& c) {
      // The next line is due 200 ms from now. An empty line sends nothing and counts as sent.
      c.retry = Clock::now() + std::chrono::milliseconds(200);
      return line.empty() || ::send(c.fd, line.data(), line.size(), MSG_NOSIGNAL) > 0;
    };
    auto drop = [](Connection& c) {
      ::close(c.fd);
      c.fd = -1;
      // Served and closed: back at once. Turned away unanswered: a moment later, so that the
      // clients do not spin on the server's refusals.
      c.retry = Clock::now() + std::chrono::milliseconds(c.answered ? 0 : 10);
    };
    // Each retry time starts at the clock's zero, so all connections are opened on the first pass.
    std::vector<Connection> connections(static_cast<std::size_t>(count));
    while (!stop) {
      std::vector<pollfd> entries;
      for (Connection& c : connections) {
        if (c.fd < 0 && Clock::now() >= c.retry) {
          // Without waiting: one connection slow to be taken holds up none of the others.
          c.fd = start_connection(source, port, false);
          c.connected = c.answered = false;
          if (c.fd < 0) c.retry = Clock::now() + std::chrono::milliseconds(10);
        }
        if (c.fd >= 0 && c.connected && Clock::now() >= c.retry && !send_line(c)) drop(c);
        // A connection still being made is watched for writing, which signals that connect has
        // finished.
        if (c.fd >= 0)
          entries.push_back({c.fd, static_cast<short>(c.connected ? POLLIN : POLLOUT), 0});
      }
      ::poll(entries.data(), entries.size(), 10);
      for (const pollfd& entry : entries) {
        if (entry.revents == 0) continue;
        // Closed connections have no entry, so positions do not match and the descriptor is looked
        // up.
        for (Connection& c : connections) {
          if (c.fd != entry.fd) continue;
          if (!c.connected) {
            // A failed connect also wakes poll, so SO_ERROR has to tell success from failure.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            c.connected = error == 0 && send_line(c);
            connected += c.connected ? 1 : 0;
            if (!c.connected) drop(c);
            continue;
          }
          char buffer[4096];
          ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n > 0) {
            // Counts connections, not reads: an answer in several pieces adds 1.
            answered += c.answered ? 0 : 1;
            c.answered = true;
            continue;
          } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
          }
          drop(c);
        }
      }
    }
    for (Connection& c : connections) {
      if (c.fd >= 0) ::close(c.fd);
    }
  });
}

PressingClients::~PressingClients() {
  // The flag must be set before the join, or the loop would never end. Poll waits at most 10 ms,
  // so the thread sees it soon.
  stop = true;
  thread.join();
}

}  // namespace test_clients
