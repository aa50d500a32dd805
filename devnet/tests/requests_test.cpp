// What the devnet takes from a request: bodies bounded as they arrive whatever their framing, JSON
// bounded in depth, and a clear answer for what it refuses.
#include <cstdio>
#include <gtest/gtest.h>
#include <stdexcept>

#include "devnet_test_support.h"

using nlohmann::json;

namespace {

// `text` compressed by the gzip tool.
std::string gzipped(const std::string& text) {
  char name[] = "/tmp/kordan-devnet-gzip-XXXXXX";
  int fd = ::mkstemp(name);
  FILE* file = ::fdopen(fd, "w");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  FILE* pipe = ::popen((std::string("gzip -c ") + name).c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run gzip");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  ::unlink(name);
  return out;
}

// The message of an answer: its "error" or its "reason".
std::string message_of(const CurlAnswer& answer) {
  json body = answer.json();
  return body.value("error", body.value("reason", ""));
}

TEST(Requests, BodiesAreBoundedAsTheyArriveAndRefusedWithAReason) {
  TrustedDevnet devnet({"--block-interval", "0"});
  // Valid JSON of 2 MiB: only its size is wrong.
  const std::string big = std::string(2 << 20, ' ') + "{}";
  const std::string share_head = R"({"miner_address": "KRD", "miner_pubkey": "00", "nonce": 1, )"
                                 R"("signature": "AA==", "memo": )";
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> headers;
    int status;
  };
  const Case cases[] = {
      // 2 KiB of gzip that the HTTP library would inflate to 2 MiB.
      {"a gzip body", gzipped(big), {"Content-Encoding: gzip"}, 415},
      {"a chunked body beyond 1 MiB", big, {"Transfer-Encoding: chunked"}, 413},
      {"a declared length beyond 1 MiB", big, {}, 413},
      {"JSON nested 33 deep",
       share_head + std::string(33, '[') + std::string(33, ']') + "}",
       {},
       400},
      {"invalid UTF-8", "{\"miner_address\": \"\xff\xfe\"}", {}, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CurlAnswer answer = curl(devnet.process, "/submit_work", c.body, true, c.headers);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(message_of(answer), "") << answer.body;
  }
  // Nested up to the limit is fine: the share is judged (and refused for what it is).
  CurlAnswer judged = curl(devnet.process, "/submit_work",
                           share_head + std::string(31, '[') + std::string(31, ']') + "}", true);
  EXPECT_EQ(judged.status, 200) << judged.body;
}

TEST(Requests, AnswersNameWhatWasWrongWithTheRequest) {
  TrustedDevnet devnet({"--block-interval", "0"});
  CurlAnswer big_header =
      curl(devnet.process, "/status", "", false, {"X-Padding: " + std::string(9000, 'a')});
  EXPECT_EQ(big_header.status, 400);
  EXPECT_EQ(message_of(big_header),
            "the request could not be read: its request line or a header is malformed or too long");

  CurlAnswer bad_address = curl(devnet.process, "/balance/%FF%FE");
  EXPECT_EQ(bad_address.status, 400) << bad_address.body;
  EXPECT_EQ(bad_address.json()["error"], "not a KRDN address: \xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace

namespace {

TEST(Requests, MetricsCountRequestsUnderKnownRoutesOnly) {
  TrustedDevnet devnet({"--block-interval", "0"});
  for (const char* path : {"/status", "/balance/not-an-address-1", "/balance/not-an-address-2",
                           "/made-up-1", "/made-up-2", "/made-up-3?x=1", "/devnet/made-up"}) {
    curl(devnet.process, path);
  }
  EXPECT_EQ(curl(devnet.process, "/submit_work", "{\"nonce\": 1}", true).status, 400);

  CurlAnswer metrics = curl(devnet.process, "/metrics");
  ASSERT_EQ(metrics.status, 200);
  for (const char* line : {
           "kordan_devnet_requests_total{route=\"/status\",status=\"200\"} 1\n",
           "kordan_devnet_requests_total{route=\"/balance\",status=\"400\"} 2\n",
           "kordan_devnet_requests_total{route=\"other\",status=\"404\"} 4\n",
           "kordan_devnet_requests_total{route=\"/submit_work\",status=\"400\"} 1\n",
           "kordan_devnet_shares_total{outcome=\"rejected\"} 1\n",
           "kordan_devnet_shares_total{outcome=\"accepted\"} 0\n",
           "kordan_devnet_transfers_total{outcome=\"accepted\"} 0\n",
           "kordan_devnet_height 0\n",
           "kordan_devnet_mempool_transfers 0\n",
           "# TYPE kordan_devnet_requests_total counter\n",
       }) {
    EXPECT_NE(metrics.body.find(line), std::string::npos) << line << "\n" << metrics.body;
  }
  // What a client made up never becomes a label value.
  EXPECT_EQ(metrics.body.find("made-up"), std::string::npos) << metrics.body;
  EXPECT_EQ(metrics.body.find("not-an-address"), std::string::npos) << metrics.body;
}

}  // namespace
