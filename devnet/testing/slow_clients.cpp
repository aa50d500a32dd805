#include "devnet/testing/slow_clients.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace devnet_testing {

TlsClient::TlsClient(SSL_CTX* context, int port) {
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

TlsClient::~TlsClient() {
  if (ssl != nullptr) SSL_free(ssl);
  ::close(fd);
}

bool TlsClient::send(const std::string& bytes) {
  return handshaken && SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
}

bool TlsClient::server_closed() {
  if (closed) return true;
  if (ssl == nullptr) return closed = true;
  pollfd entry{fd, POLLIN, 0};
  if (::poll(&entry, 1, 0) <= 0) return false;
  // Whatever came (session tickets, a refusal) is read up to the end of the connection or of what
  // has arrived so far.
  char buffer[4096];
  int n = 0;
  while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0) received.append(buffer, n);
  int error = SSL_get_error(ssl, n);
  closed = error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
  return closed;
}

TricklingClients::TricklingClients(int port, int count) {
  for (int i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<TlsClient>(context.get(), port));
    clients.back()->send("GET /status HTTP/1.1\r\nX-Slow: ");
  }
  trickler = std::thread([this] {
    while (!stop) {
      {
        std::lock_guard<std::mutex> lock(clients_mutex);
        for (auto& client : clients) {
          if (!client->server_closed()) client->send("a");
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
}

TricklingClients::~TricklingClients() {
  stop = true;
  trickler.join();
}

int TricklingClients::handshaken() const {
  int n = 0;
  for (const auto& client : clients) n += client->handshaken;
  return n;
}

int TricklingClients::open() {
  std::lock_guard<std::mutex> lock(clients_mutex);
  int n = 0;
  for (auto& client : clients) n += !client->server_closed();
  return n;
}

int port_of_url(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

}  // namespace devnet_testing
