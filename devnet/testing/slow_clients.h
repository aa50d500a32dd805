// Clients that hold connections to a devnet without finishing a request, for tests and benchmarks
// of how the devnet copes with them.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

namespace devnet_testing {

// A raw TLS connection to 127.0.0.1:port. The server's certificate is not checked: these clients
// are about connections, not trust.
struct TlsClient {
  int fd = -1;
  SSL* ssl = nullptr;
  bool handshaken = false;
  bool closed = false;   // the server ended the connection
  std::string received;  // what server_closed() read

  // Connects and does the handshake, giving up on an answer after 5 s.
  TlsClient(SSL_CTX* context, int port);
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;
  bool send(const std::string& bytes);
  // True once the server has closed the connection; reads what arrived, never waits.
  bool server_closed();
};

// Clients that each send a request line, then one header byte a second, for as long as they are
// connected: never a whole request head.
struct TricklingClients {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context{SSL_CTX_new(TLS_client_method()),
                                                            SSL_CTX_free};
  std::vector<std::unique_ptr<TlsClient>> clients;
  std::mutex clients_mutex;  // a connection is used by one thread at a time: the trickler or open()
  std::atomic<bool> stop{false};
  std::thread trickler;

  TricklingClients(int port, int count);
  ~TricklingClients();
  int handshaken() const;
  int open();
};

// The port of a devnet URL ("https://127.0.0.1:PORT").
int port_of_url(const std::string& url);

}  // namespace devnet_testing
