#pragma once
// Plain TCP clients of an HTTP server on 127.0.0.1, for tests of how it copes with what clients
// send: raw bytes in, raw bytes out, from a loopback address of the test's choosing.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace test_clients {

// A connection to 127.0.0.1:port from `source`, another loopback address if need be (Linux takes
// all of 127.0.0.0/8 as loopback, so a test can be two clients at two addresses); -1 when refused.
int connect_from(const std::string& source, int port);

// One answer read from a connection: its head and, after it, as many bytes as its Content-Length
// says, or what arrived until the server closed the connection or `limit` passed.
struct Answer {
  std::string text;         // empty: nothing arrived
  bool closed = false;      // the server closed the connection (or reset it)
  int status() const;       // of "HTTP/1.1 NNN ...", -1 without one
  bool says_close() const;  // it carries "Connection: close"
};
Answer read_answer(int fd, std::chrono::milliseconds limit);

// Sends all of `bytes`; false when the connection is gone.
bool send_all(int fd, const std::string& bytes);

// True when the server closes the connection within `limit` (what arrives meanwhile is dropped).
bool closed_within(int fd, std::chrono::milliseconds limit);

// `count` connections from `source` that each send `line` when connected and again every 200 ms
// (nothing, given an empty line), and connect again as soon as the server closes them: a broken
// or hostile client pressing on the server.
struct PressingClients {
  PressingClients(std::string source, int port, int count, std::string line);
  ~PressingClients();
  PressingClients(const PressingClients&) = delete;
  PressingClients& operator=(const PressingClients&) = delete;

  std::atomic<int> connected{0};  // connections made
  std::atomic<int> answered{0};   // connections that got an answer
  std::atomic<bool> stop{false};
  std::thread thread;
};

}  // namespace test_clients
