// Clients that hold connections without finishing a request: the devnet serves others meanwhile,
// cuts them off, and lets no one address take every connection or hold up its shutdown.
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <thread>

#include "net/http_server.h"
#include "devnet/testing/slow_clients.h"
#include "devnet_test_support.h"
#include "net/transport.h"

using Clock = std::chrono::steady_clock;
using devnet_testing::TlsClient;
using devnet_testing::TricklingClients;

namespace {

int port_of(const devnet_testing::DevnetProcess& devnet) {
  return devnet_testing::port_of_url(devnet.url);
}

// Sixteen clients trickle their request heads while an ordinary client asks for /status three
// times, with 5 seconds allowed for each answer. The test then waits for the devnet to drop all
// sixteen and asks once more, so it covers service both during and after the slow connections.
TEST(Connections, SlowClientsDoNotStarveOthersAndAreCutOffAtTheHeadDeadline) {
  TrustedDevnet devnet({"--block-interval", "0"});
  // Taken before the first client connects, so the deadline below also covers the handshakes. The
  // 4 seconds added to head_seconds leave room for them and for the polling.
  auto started = Clock::now();
  TricklingClients slow(port_of(devnet.process), 16);
  ASSERT_EQ(slow.handshaken(), 16);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NO_THROW(http_get_json(devnet.url("/status"), 5));
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // About three seconds in, all sixteen must still be connected. Otherwise the answers above could
  // have come from a devnet that had already dropped its slow clients, and would prove nothing
  // about sharing.
  EXPECT_EQ(slow.open(), 16);
  // However the bytes trickle, a head that is not whole after its deadline ends the connection.
  const auto deadline = std::chrono::duration<double>(ConnectionLimits{}.head_seconds + 4);
  // Polling ends the wait as soon as the last connection is gone. If some survive past the
  // deadline, the loop stops and the check after it fails.
  while (slow.open() > 0 && Clock::now() - started < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(slow.open(), 0);
  EXPECT_NO_THROW(http_get_json(devnet.url("/status"), 5));
}

TEST(Connections, OneAddressHoldsOnlyItsShareAndFreesItByClosing) {
  TrustedDevnet devnet({"--block-interval", "0"});
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                            SSL_CTX_free);
  const int cap = static_cast<int>(ConnectionLimits{}.per_address);
  std::vector<std::unique_ptr<TlsClient>> idle;
  // Fills the address's whole share. Every handshake must succeed, or the refusal tested next
  // could come from something other than the cap.
  for (int i = 0; i < cap; ++i) {
    idle.push_back(std::make_unique<TlsClient>(context.get(), port_of(devnet.process)));
    ASSERT_TRUE(idle.back()->handshaken) << "connection " << i;
  }
  // One more from the same address is closed at once: no handshake, and no waiting for one.
  errno = 0;
  // errno is cleared just before this, because an EAGAIN left by an earlier call would look like a
  // timeout in the check below.
  TlsClient over(context.get(), port_of(devnet.process));
  EXPECT_FALSE(over.handshaken);
  EXPECT_NE(errno, EAGAIN) << "the handshake timed out instead of being refused";

  // Destroying one client leaves cap - 1 connections. The status request comes from the same
  // address and needs the freed place; the pause gives the devnet time to notice the close.
  idle.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NO_THROW(http_get_json(devnet.url("/status"), 5));
}

// Each case sends a request that must be refused with a valid one directly behind it. The answer
// must carry the expected status and announce the close, the connection must end, and the second
// request must get no answer.
TEST(Connections, ARefusedRequestEndsItsConnection) {
  TrustedDevnet devnet({"--block-interval", "0"});
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                            SSL_CTX_free);
  const std::string next = "GET /status HTTP/1.1\r\nHost: devnet\r\n\r\n";
  struct Case {
    const char* what;
    std::string request;
    // Compared with the start of everything received. It stops after the status code and a space,
    // so the wording of the reason phrase is left open.
    std::string status_line;
  } cases[] = {
      {"malformed request line", "NOT AN HTTP REQUEST LINE\r\n\r\n", "HTTP/1.1 400 "},
      {"request line over 8 KiB", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 414 "},
      {"not an address", "GET /balance/nothing HTTP/1.1\r\nHost: devnet\r\n\r\n", "HTTP/1.1 400 "},
  };
  for (const Case& c : cases) {
    // Each case needs a connection of its own, since the one before should have been closed by the
    // devnet.
    TlsClient client(context.get(), port_of(devnet.process));
    ASSERT_TRUE(client.handshaken) << c.what;
    // A request right behind the refused one, as a client that goes on would send it.
    client.send(c.request + next);
    auto until = Clock::now() + std::chrono::seconds(5);
    // Waits for the close before judging the received text, so a late second answer is not missed.
    // A connection that stays open runs into the 5-second limit and fails the first check below.
    while (!client.server_closed() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(client.closed) << c.what << "\n" << client.received;
    EXPECT_EQ(client.received.rfind(c.status_line, 0), 0u) << c.what << "\n" << client.received;
    EXPECT_NE(client.received.find("\r\nConnection: close\r\n"), std::string::npos) << c.what;
    // The search starts at position 1 to skip the status line at position 0. Another "HTTP/1.1 "
    // further on would be the start of an answer to the request behind.
    EXPECT_EQ(client.received.find("HTTP/1.1 ", 1), std::string::npos)
        << c.what << ": the request after the refused one was answered\n"
        << client.received;
  }
}

TEST(Connections, SigtermEndsItPromptlyWhileSlowClientsAreConnected) {
  TrustedDevnet devnet({"--block-interval", "0"});
  TricklingClients slow(port_of(devnet.process), 4);
  ASSERT_EQ(slow.handshaken(), 4);
  // Gives the clients a second of trickling, so that the stop arrives while request heads are
  // still incomplete.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto stopping = Clock::now();
  EXPECT_EQ(devnet_testing::stop_devnet(devnet.process), 0);
  EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(5));
}

}  // namespace
