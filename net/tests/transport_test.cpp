// The transport against a real HTTPS server on 127.0.0.1 whose certificate comes from a test
// CA that the test trusts in place of the compiled-in roots.
#include "net/transport.h"

#include "net/tests/error_text.h"
#include "net/tests/https_test_server.h"
#include "net/tests/test_environment.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using test_tls::error_text;

std::string request_failed(CURLcode code) {
  return std::string("HTTP request failed: ") + curl_easy_strerror(code);
}

// Releases handlers that stall on purpose, so that the server can stop.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  // Guarded by `mutex` and never set back: once open, every later wait returns at once.
  bool open = false;

  void wait(std::chrono::seconds at_most) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a release that came before the wait, as well as spurious wake-ups. The
    // result is ignored: whether opened or timed out, the handler goes on.
    opened.wait_for(lock, at_most, [this] { return open; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

// A JSON text of exactly `size` bytes: a string of 'a's between quotes.
std::string json_text_of_size(std::size_t size) { return '"' + std::string(size - 2, 'a') + '"'; }

// One CA, one server and one gate serve the whole suite, while the trusted roots are installed
// anew for each test. The request count and the gate's state carry over between tests, so a test
// compares the count with a value it took itself and must not rely on the gate still being closed.
class TransportTest : public ::testing::Test {
 protected:
  // googletest calls this once, before the first fixture object exists. The CA comes first because
  // it signs the server's certificate, the gate before start() because a handler uses it, and the
  // routes are registered before requests can arrive.
  static void SetUpTestSuite() {
    ca = new test_tls::TestCa(test_tls::make_test_ca("Kordan transport test CA"));
    server = new test_tls::HttpsTestServer(test_tls::issue_server_identity(*ca));
    stall_gate = new Gate;
    httplib::Server& http = server->http;

    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      ++requests_served;  // before the answer goes out, so a client that got one sees the count
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ok": true, "list": [1, 2.5, "three"]})", "application/json");
    });
    http.Get("/huge-error", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      // The two escape sequences take 7 bytes, and the 4 MiB of E's stay under the response cap,
      // so the status decides the error and not the size.
      res.set_content("\x1b[2J\x1b[H" + std::string(4 * 1024 * 1024, 'E'), "text/plain");
    });
    http.Get("/nested", [](const httplib::Request& req, httplib::Response& res) {
      // A depth of 2 gives [[]]. Even 4000000 gives 8,000,000 bytes, under the cap of 8,388,608,
      // so the nesting limit is what refuses it.
      const std::size_t depth = std::stoul(req.get_param_value("depth"));
      res.set_content(std::string(depth, '[') + std::string(depth, ']'), "application/json");
    });
    http.Get("/not-json-long", [](const httplib::Request&, httplib::Response& res) {
      // The string is never closed, and its last two bytes are controls that a parser message
      // quoting the text would carry along.
      res.set_content("[\"" + std::string(100000, 'q') + "\x1b\x9b", "application/json");
    });
    http.Get("/no-content",
             [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    http.Get("/not-json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"ok\": tru", "application/json");
    });
    http.Get("/commented", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("/* note */ {\"ok\": true}", "application/json");
    });
    http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    http.Get("/busy", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("busy", "text/plain");
    });
    http.Get("/moved-permanently", [](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "/json");
      res.set_content("moved", "text/plain");
    });
    http.Get("/found-elsewhere", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      // The target would answer with valid JSON, so a client that followed the redirect would
      // succeed and the test would notice.
      res.set_header("Location", "/json");
      res.set_content(R"({"see": "/json"})", "application/json");
    });
    http.Get("/exactly-the-cap", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(json_text_of_size(kMaxResponseBytes), "application/json");
    });
    http.Get("/one-byte-over", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(json_text_of_size(kMaxResponseBytes + 1), "application/json");
    });
    http.Get("/over-without-length", [](const httplib::Request&, httplib::Response& res) {
      // Chunked: the client learns the size only as the bytes arrive.
      res.set_chunked_content_provider(
          "application/json", [](std::size_t, httplib::DataSink& sink) {
            // One byte past the cap: 128 pieces of 65536 bytes and a last one of a single byte.
            const std::string body = json_text_of_size(kMaxResponseBytes + 1);
            for (std::size_t at = 0; at < body.size(); at += 65536) {
              if (!sink.write(body.data() + at, std::min<std::size_t>(65536, body.size() - at))) {
                return false;
              }
            }
            sink.done();
            return true;
          });
    });
    http.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      stall_gate->wait(std::chrono::seconds(30));
      res.set_content("{}", "application/json");
    });
    // Reports the request as the server saw it. The body stays a string, so tests can compare its
    // exact bytes, and a missing Content-Type becomes null, distinct from an empty one.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      json seen{{"method", req.method},
                {"body", req.body},
                {"content_type", req.has_header("Content-Type")
                                     ? json(req.get_header_value("Content-Type"))
                                     : json(nullptr)},
                {"has_content_length", req.has_header("Content-Length")},
                {"n", req.get_param_value("n")}};
      res.set_content(seen.dump(), "application/json");
    };
    http.Get("/echo", echo);
    http.Post("/echo", echo);
    server->start();
  }

  static void TearDownTestSuite() {
    // Opened first, or a handler still waiting in /stall could hold up the server's shutdown for
    // up to 30 seconds. The gate is deleted after the server, whose handlers use it.
    stall_gate->release();
    delete server;
    delete stall_gate;
    delete ca;
  }

  std::string url(const std::string& path) const { return server->base_url() + path; }

  static test_tls::TestCa* ca;
  static test_tls::HttpsTestServer* server;
  static Gate* stall_gate;
  static std::atomic<int> requests_served;

  // Built before each test body and undone after it; reads `ca`, so SetUpTestSuite must have run.
  test_tls::ScopedTestRoots trust{ca->certificate_pem};
  test_tls::ScopedEnvironmentVariable no_extra_roots{"KORDAN_EXTRA_CA_FILE", std::nullopt};
};

test_tls::TestCa* TransportTest::ca = nullptr;
test_tls::HttpsTestServer* TransportTest::server = nullptr;
Gate* TransportTest::stall_gate = nullptr;
std::atomic<int> TransportTest::requests_served{0};

TEST_F(TransportTest, GetReturnsTheParsedBody) {
  EXPECT_EQ(http_get_json(url("/json")), json::parse(R"({"ok": true, "list": [1, 2.5, "three"]})"));
}

TEST_F(TransportTest, StatusOutsideTwoHundredsIsAnErrorWithTheBodyAndRedirectsAreNotFollowed) {
  struct Case {
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"/missing", "HTTP status 404: no such page"},
      {"/busy", "HTTP status 500: busy"},
      {"/moved-permanently", "HTTP status 301: moved"},
      {"/found-elsewhere", R"(HTTP status 302: {"see": "/json"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text([&] { http_get_json(url(c.path)); }), c.message);
  }
}

// A node's error page goes into status lines that are drawn every frame and reprinted every few
// seconds: only a printable excerpt of it is kept.
TEST_F(TransportTest, ErrorBodiesAreCutToAPrintableExcerpt) {
  // The limit of 200 counts the cleaned prefix: its 7 bytes leave room for 193 E's before the
  // dots.
  EXPECT_EQ(error_text([&] { http_get_json(url("/huge-error")); }),
            "HTTP status 503: ?[2J?[H" + std::string(200 - 7, 'E') + "...");
  try {
    http_get_json(url("/not-json-long"));
    ADD_FAILURE() << "parsed";
  } catch (const json::parse_error& error) {
    const std::string message = error.what();
    EXPECT_LT(message.size(), 400u) << message.size();
    EXPECT_EQ(message.find('\x1b'), std::string::npos);
    EXPECT_EQ(message.find('\x9b'), std::string::npos);
  }
}

TEST_F(TransportTest, AnswersNestedDeeperThanTheApiNeedsAreRefused) {
  EXPECT_EQ(http_get_json(url("/nested?depth=32")).dump(),
            std::string(32, '[') + std::string(32, ']'));
  // 33 is the first depth past the limit; the huge one must fail with the same message rather than
  // exhaust memory or stack.
  for (const char* depth : {"33", "4000000"}) {
    EXPECT_EQ(error_text([&] { http_get_json(url(std::string("/nested?depth=") + depth), 60); }),
              "the node's answer is nested deeper than 32 levels")
        << depth;
  }
  // The text also breaks off unclosed, yet the error must be the nesting one: the depth is judged
  // before the syntax error at the end is reached.
  EXPECT_EQ(error_text([] { parse_node_answer("{\"a\": " + std::string(40, '[')); }),
            "the node's answer is nested deeper than 32 levels");
}

// A signed transfer must never leave in clear text, and a node's text must never make the
// client read a local file.
TEST_F(TransportTest, OnlyHttpsAddressesAreUsed) {
  // The file holds valid JSON, so a client that read it would return a value and no error.
  test_tls::TemporaryFile local("answer.json", R"({"secret": 1})");
  const int served_before = requests_served;
  // substr(5) drops "https" and keeps "://" and the rest, so this is the live server's own address
  // with the clear-text scheme.
  const std::string plain = "http" + url("/json").substr(5);
  for (const std::string& address :
       {plain, "file://" + local.path, std::string("ftp://127.0.0.1/"), std::string("/json")}) {
    EXPECT_EQ(error_text([&] { http_get_json(address); }),
              "HTTP request failed: only https:// addresses are used, not \"" + address + "\"");
    EXPECT_EQ(error_text([&] {
                http_post_json(address, json{{"signed", true}});
              }),
              "HTTP request failed: only https:// addresses are used, not \"" + address + "\"");
  }
  EXPECT_EQ(requests_served, served_before);
  // The scheme is matched without regard to case.
  EXPECT_EQ(http_get_json("HTTPS" + url("/json").substr(5))["ok"], true);
}

// The three bodies are empty, cut off in the middle of `true`, and preceded by a comment, which
// strict JSON does not allow.
TEST_F(TransportTest, BodiesThatAreNotStrictJsonRaiseTheParseError) {
  // 204 is a success status: its empty body fails as JSON, not as a status.
  for (const char* path : {"/no-content", "/not-json", "/commented"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(http_get_json(url(path)), json::parse_error);
  }
}

TEST_F(TransportTest, BodyOfExactlyEightMebibytesIsAcceptedAndOneByteMoreIsRefused) {
  // 8 MiB through TLS can take longer than the usual limit in a sanitizer build on a busy
  // machine; the cap, not the clock, is what is tested here.
  constexpr long kGenerousTimeoutSeconds = 120;
  const json accepted = http_get_json(url("/exactly-the-cap"), kGenerousTimeoutSeconds);
  EXPECT_EQ(accepted.get_ref<const std::string&>().size(), kMaxResponseBytes - 2);

  // The first path announces its length and the second does not, so the cap must also hold for
  // bytes counted as they arrive.
  for (const char* path : {"/one-byte-over", "/over-without-length"}) {
    EXPECT_EQ(error_text([&] { http_get_json(url(path), kGenerousTimeoutSeconds); }),
              "HTTP request failed: answer larger than 8 MiB")
        << path;
  }
}

// libcurl aborts a transfer when its write callback returns a count other than the one it was
// given. With 3 bytes of room, a chunk of 4 is refused whole and leaves the buffer untouched,
// while a chunk of 3 fills it exactly to the cap.
TEST_F(TransportTest, WriteSinkRefusesTheChunkThatWouldPassTheCap) {
  std::string buffer(kMaxResponseBytes - 3, 'x');
  char chunk[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(write_cb(chunk, 1, 4, &buffer), 0u);
  EXPECT_EQ(buffer.size(), kMaxResponseBytes - 3);
  EXPECT_EQ(write_cb(chunk, 1, 3, &buffer), 3u);
  EXPECT_EQ(buffer.size(), kMaxResponseBytes);
  EXPECT_EQ(buffer.substr(buffer.size() - 3), "abc");
  EXPECT_EQ(write_cb(chunk, 1, 0, &buffer), 0u);  // an empty chunk is taken as it is
}

TEST_F(TransportTest, StalledServerFailsAfterTheTimeLimit) {
  // While the gate is closed the handler holds its answer for up to 30 seconds, so the 1-second
  // limit is what ends the call.
  EXPECT_EQ(error_text([&] { http_get_json(url("/stall"), /*timeout_seconds=*/1); }),
            "HTTP request failed: Timeout was reached");
  // Frees the server thread still parked in the handler, for the tests that follow.
  stall_gate->release();
}

TEST_F(TransportTest, GetSendsNoContentTypeAndNoBody) {
  const json seen = http_get_json(url("/echo"));
  EXPECT_EQ(seen["method"], "GET");
  EXPECT_EQ(seen["content_type"], nullptr);
  EXPECT_EQ(seen["body"], "");
  EXPECT_EQ(seen["has_content_length"], false);
}

TEST_F(TransportTest, PostSendsCompactSortedJson) {
  // nlohmann::json keeps object keys in sorted order, so the body sent does not depend on the
  // order here. The nonce is the largest unsigned 64-bit number and would lose digits if it passed
  // through a double.
  const json body{{"nonce", 18446744073709551615ull},
                  {"amount", 0.1},
                  {"name", "Zo\xC3\xAB"},
                  {"list", {true, nullptr, 1e-7}}};
  const json seen = http_post_json(url("/echo"), body);
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["content_type"], "application/json");
  EXPECT_EQ(seen["body"],
            "{\"amount\":0.1,\"list\":[true,null,1e-07],\"name\":\"Zo\xC3\xAB\","
            "\"nonce\":18446744073709551615}");
}

TEST_F(TransportTest, ConcurrentRequestsEachGetTheirOwnAnswer) {
  constexpr int kThreads = 6;
  constexpr int kRequestsEach = 4;
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        // A different number for each request: t = 3 and i = 1 send 301. An answer that went to
        // the wrong thread shows as a mismatch.
        const std::string n = std::to_string(t * 100 + i);
        const json seen = (i % 2) ? http_post_json(url("/echo?n=" + n), json{{"n", n}})
                                  : http_get_json(url("/echo?n=" + n));
        // Workers only raise an atomic count, and the main thread compares it after the joins; 24
        // means that all were right.
        if (seen["n"] == n) ++right;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(right, kThreads * kRequestsEach);
}

TEST_F(TransportTest, InvalidUtf8InAPostBodyFailsBeforeAnyConnection) {
  const int served_before = requests_served;
  // The byte 0xFF can occur nowhere in UTF-8, and the JSON library throws type_error when asked to
  // serialize such text, so the failure comes while the body is being built.
  EXPECT_THROW(http_post_json(url("/echo"), json{{"text", "ok \xFF"}}), json::type_error);
  // A request that reached the server would have been counted by now: the check before it
  // proves the server still answers.
  EXPECT_EQ(http_get_json(url("/json"))["ok"], true);
  EXPECT_EQ(requests_served, served_before + 1);
}

TEST_F(TransportTest, UnreachableServerIsARequestFailure) {
  // A port bound but not listening: connections to it are refused.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  // Port 0, from the zeroed struct, makes the system choose a free port, and getsockname below
  // tells which. The socket stays open during the request so that no other program can take the
  // port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string unreachable = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  EXPECT_EQ(error_text([&] { http_get_json(unreachable + "/json"); }),
            request_failed(CURLE_COULDNT_CONNECT));
  ::close(sock);
}

// Certificates the client must refuse, each from its own server.
TEST(TransportTrustTest, CertificatesThatDoNotVerifyAreRefused) {
  const test_tls::TestCa trusted = test_tls::make_test_ca("Trusted test CA");
  const test_tls::TestCa stranger = test_tls::make_test_ca("Unknown test CA");
  test_tls::ScopedTestRoots trust(trusted.certificate_pem);
  test_tls::ScopedEnvironmentVariable no_extra_roots("KORDAN_EXTRA_CA_FILE", std::nullopt);

  struct Case {
    const char* what;
    // A reference, since TestCa holds unique_ptrs and cannot be copied; both CAs outlive the
    // table.
    const test_tls::TestCa& issuer;
    const char* alt_names;
    test_tls::Validity validity;
    const char* message;
  };
  const char* kHere = "IP:127.0.0.1,DNS:localhost";
  // Each row differs from an acceptable certificate in one respect alone, so its message has just
  // one cause. The expired row runs from two days ago to one day ago (-172800 to -86400 seconds).
  const Case cases[] = {
      {"issued by an unknown CA",
       stranger,
       kHere,
       {},
       "HTTP request failed: certificate not issued by a trusted root"},
      {"issued for another host",
       trusted,
       "DNS:node.elsewhere.test",
       {},
       "HTTP request failed: certificate is for another host"},
      {"expired", trusted, kHere, {-2 * 86400, -86400}, "HTTP request failed: certificate expired"},
      {"not valid yet",
       trusted,
       kHere,
       {86400, 2 * 86400},
       "HTTP request failed: certificate not valid yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_tls::HttpsTestServer server(
        test_tls::issue_server_identity(c.issuer, c.alt_names, c.validity));
    server.http.Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    server.start();
    EXPECT_EQ(error_text([&] { http_get_json(server.base_url() + "/json"); }), c.message);
  }
}

}  // namespace
