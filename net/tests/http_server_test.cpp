// The HTTP server against clients that send what is no request, or what it refuses, and against
// one client address that presses on it with many connections: a plain server on 127.0.0.1 with
// the monitoring endpoint's small limits, and raw connections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/http_server.h"
#include "net/tests/plain_clients.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_clients::read_answer;
using test_clients::send_all;

ConnectionLimits small_limits(double head_seconds = 5) {
  ConnectionLimits limits;
  limits.head_seconds = head_seconds;
  limits.idle_seconds = 10;
  limits.head_bytes = 8 << 10;
  limits.per_address = 4;
  limits.workers = 4;
  limits.waiting = 4;
  return limits;
}

// Answers GET /ok; refuses /private (401) and any method but GET and POST /upload (405) in its
// pre-routing handler, without asking for the connection to close; takes bodies of 16 bytes.
struct TestServer {
  explicit TestServer(const ConnectionLimits& limits = small_limits()) : http(limits) {
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/private") {
        res.status = 401;
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.method != "GET" && req.path != "/upload") {
        res.status = 405;
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("fine\n", "text/plain");
    });
    http.Post("/upload", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("taken\n", "text/plain");
    });
    http.set_payload_max_length(16);
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      res.set_content("refused " + std::to_string(res.status) + "\n", "text/plain");
    });
    port = http.bind_to_any_port("127.0.0.1");
    serving = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~TestServer() {
    http.stop();
    http.close_connections();
    serving.join();
  }

  HttpServer http;
  int port = 0;
  std::thread serving;
};

const std::string kNext = "GET /ok HTTP/1.1\r\nHost: test\r\n\r\n";

TEST(HttpServer, ARefusedRequestEndsItsConnection) {
  TestServer server;
  struct Case {
    const char* what;
    std::string request;
    int status;
    bool ends;
  } cases[] = {
      {"malformed request line", "NOT AN HTTP REQUEST LINE\r\n\r\n", 400, true},
      {"unknown method", "BREW /ok HTTP/1.1\r\nHost: test\r\n\r\n", 400, true},
      {"request line over 8 KiB", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414,
       true},
      {"refused by a handler", "GET /private HTTP/1.1\r\nHost: test\r\n\r\n", 401, true},
      {"method refused", "DELETE /ok HTTP/1.1\r\nHost: test\r\n\r\n", 405, true},
      {"body too large",
       "POST /upload HTTP/1.1\r\nHost: test\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'b'),
       413, true},
      // Well-formed requests keep the connection.
      {"no such path", "GET /missing HTTP/1.1\r\nHost: test\r\n\r\n", 404, false},
      {"answered", kNext, 200, false},
  };
  for (const Case& c : cases) {
    int fd = test_clients::connect_from("127.0.0.1", server.port);
    ASSERT_GE(fd, 0) << c.what;
    send_all(fd, c.request);
    test_clients::Answer answer = read_answer(fd, 5s);
    EXPECT_EQ(answer.status(), c.status) << c.what << "\n" << answer.text;
    EXPECT_EQ(answer.says_close(), c.ends) << c.what << "\n" << answer.text;
    if (c.status >= 400) {
      EXPECT_NE(answer.text.find("refused " + std::to_string(c.status)), std::string::npos)
          << c.what << ": the error handler's body\n"
          << answer.text;
    }
    // What follows on the connection is a request of its own only where the last one was taken.
    send_all(fd, kNext);
    test_clients::Answer next = read_answer(fd, 2s);
    if (c.ends) {
      EXPECT_EQ(next.status(), -1) << c.what << ": answered after the refusal\n" << next.text;
      EXPECT_TRUE(next.closed || test_clients::closed_within(fd, 2s)) << c.what;
    } else {
      EXPECT_EQ(next.status(), 200) << c.what << "\n" << next.text;
    }
    ::close(fd);
  }
}

TEST(HttpServer, AClientThatReconnectsAfterARefusalIsServed) {
  // One connection per address: each refused request closes its connection, and the client's
  // next connection, opened at once, must find its share free.
  ConnectionLimits limits = small_limits();
  limits.per_address = 1;
  TestServer server(limits);
  int answered = 0;
  for (int i = 0; i < 50; ++i) {
    int fd = test_clients::connect_from("127.0.0.1", server.port);
    ASSERT_GE(fd, 0);
    send_all(fd, "GET /private HTTP/1.1\r\nHost: test\r\n\r\n");
    answered += read_answer(fd, 3s).status() == 401 ? 1 : 0;
    ::close(fd);
  }
  EXPECT_EQ(answered, 50);
}

TEST(HttpServer, OneAddressCannotStarveAnother) {
  // Eight connections from 127.0.0.2 against 4 workers and 4 places in the queue, 4 connections
  // per address: all the server takes at once, were they all let in.
  struct Case {
    const char* what;
    std::string line;
    double head_seconds;
  } cases[] = {
      {"malformed request lines", "NOT AN HTTP REQUEST LINE\r\n", 5},
      // Each holds a worker until the head deadline: the others must find a place meanwhile.
      {"silent connections", "", 1},
  };
  for (const Case& c : cases) {
    TestServer server(small_limits(c.head_seconds));
    test_clients::PressingClients pressing("127.0.0.2", server.port, 8, c.line);
    for (auto until = Clock::now() + 10s; pressing.connected < 8 && Clock::now() < until;)
      std::this_thread::sleep_for(10ms);
    ASSERT_GE(pressing.connected, 8) << c.what;
    std::this_thread::sleep_for(200ms);
    for (int scrape = 0; scrape < 5; ++scrape) {
      const auto started = Clock::now();
      int fd = test_clients::connect_from("127.0.0.1", server.port);
      ASSERT_GE(fd, 0);
      send_all(fd, kNext);
      test_clients::Answer answer = read_answer(fd, 3s);
      ::close(fd);
      EXPECT_EQ(answer.status(), 200)
          << c.what << ": scrape " << scrape << " after "
          << std::chrono::duration<double>(Clock::now() - started).count() << " s\n"
          << answer.text;
      std::this_thread::sleep_for(200ms);
    }
    if (!c.line.empty()) {
      EXPECT_GT(pressing.answered, 0) << c.what << ": the pressing clients were never answered";
    }
  }
}

}  // namespace
