// Clients that hold connections without finishing a request: the devnet serves others meanwhile,
// cuts them off, and lets no one address take every connection or hold up its shutdown.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "devnet/https_server.h"
#include "devnet_test_support.h"
#include "net/transport.h"

using Clock = std::chrono::steady_clock;

namespace {

int port_of(const devnet_testing::DevnetProcess& devnet) {
  return std::stoi(devnet.url.substr(devnet.url.rfind(':') + 1));
}

// A raw TLS connection to the devnet. The server's certificate is not what these tests are about.
struct TlsClient {
  int fd = -1;
  SSL* ssl = nullptr;
  bool handshaken = false;
  bool closed = false;  // the server ended the connection

  TlsClient(SSL_CTX* context, int port) {
    std::signal(SIGPIPE, SIG_IGN);  // a write after the server closed fails instead of killing us
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{5, 0};  // a handshake that gets no answer fails instead of waiting forever
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    handshaken = SSL_connect(ssl) == 1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);  // from here on, look but never wait
  }
  ~TlsClient() {
    if (ssl != nullptr) SSL_free(ssl);
    ::close(fd);
  }
  bool send(const std::string& bytes) {
    return handshaken && SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
  }
  // True once the server has closed the connection (checked without waiting).
  bool server_closed() {
    if (closed) return true;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0) return false;
    // Whatever came (session tickets, a refusal) is read up to the end of the connection or of
    // what has arrived so far.
    char buffer[4096];
    int n = 0;
    while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
    }
    int error = SSL_get_error(ssl, n);
    closed = error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
    return closed;
  }
};

// Clients that each send a request line, then one header byte a second, for as long as they are
// connected: never a whole request head.
struct TricklingClients {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context{SSL_CTX_new(TLS_client_method()),
                                                            SSL_CTX_free};
  std::vector<std::unique_ptr<TlsClient>> clients;
  std::atomic<bool> stop{false};
  std::thread trickler;

  TricklingClients(int port, int count) {
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<TlsClient>(context.get(), port));
      clients.back()->send("GET /status HTTP/1.1\r\nX-Slow: ");
    }
    trickler = std::thread([this] {
      while (!stop) {
        for (auto& client : clients) {
          if (!client->server_closed()) client->send("a");
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
  }
  ~TricklingClients() {
    stop = true;
    trickler.join();
  }
  int handshaken() const {
    int n = 0;
    for (const auto& client : clients) n += client->handshaken;
    return n;
  }
  int open() {
    int n = 0;
    for (auto& client : clients) n += !client->server_closed();
    return n;
  }
};

TEST(Connections, SlowClientsDoNotStarveOthersAndAreCutOffAtTheHeadDeadline) {
  TrustedDevnet devnet({"--block-interval", "0"});
  auto started = Clock::now();
  TricklingClients slow(port_of(devnet.process), 16);
  ASSERT_EQ(slow.handshaken(), 16);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NO_THROW(http_get_json(devnet.url("/status"), 5));
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  EXPECT_EQ(slow.open(), 16);
  // However the bytes trickle, a head that is not whole after its deadline ends the connection.
  const auto deadline = std::chrono::duration<double>(ConnectionLimits{}.head_seconds + 4);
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
  for (int i = 0; i < cap; ++i) {
    idle.push_back(std::make_unique<TlsClient>(context.get(), port_of(devnet.process)));
    ASSERT_TRUE(idle.back()->handshaken) << "connection " << i;
  }
  // One more from the same address is closed at once: no handshake, and no waiting for one.
  errno = 0;
  TlsClient over(context.get(), port_of(devnet.process));
  EXPECT_FALSE(over.handshaken);
  EXPECT_NE(errno, EAGAIN) << "the handshake timed out instead of being refused";

  idle.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NO_THROW(http_get_json(devnet.url("/status"), 5));
}

TEST(Connections, SigtermEndsItPromptlyWhileSlowClientsAreConnected) {
  TrustedDevnet devnet({"--block-interval", "0"});
  TricklingClients slow(port_of(devnet.process), 4);
  ASSERT_EQ(slow.handshaken(), 4);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto stopping = Clock::now();
  EXPECT_EQ(devnet_testing::stop_devnet(devnet.process), 0);
  EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(5));
}

}  // namespace
