// The monitoring endpoint's options: where it listens, and the token that guards an address other
// machines can reach.
#include <arpa/inet.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "cli/mine_monitor.h"
#include "cli/password.h"
#include "cli/secret_file.h"
#include "net/small_file.h"

namespace {

bool is_loopback(const std::string& host) {
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// "127.0.0.1:9100", "[::1]:0", "localhost:9100" into a numeric host and a port.
void split_address(const std::string& text, MonitorSettings& settings) {
  const std::string usage = "--http needs ADDR:PORT (such as 127.0.0.1:9100), not \"" + text + "\"";
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument(usage);
  std::string host = text.substr(0, colon);
  std::string port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1) throw std::invalid_argument(usage);
  } else if (host == "localhost") {
    host = "127.0.0.1";
  } else {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) != 1) throw std::invalid_argument(usage);
  }
  int number = -1;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number < 0 ||
      number > 65535) {
    throw std::invalid_argument(usage);
  }
  settings.host = host;
  settings.port = number;
  settings.loopback = is_loopback(host);
}

}  // namespace

std::string read_token_file(const std::string& path) {
  std::string content;
  WipedAtExit wiped{content};
  try {
    content = read_small_file(path, kMaxTokenFileBytes);
  } catch (const std::system_error& error) {
    throw std::invalid_argument("cannot read the token file " + path + ": " +
                                error.code().message());
  } catch (const UnsuitableFileError& error) {
    throw std::invalid_argument("cannot use the token file " + path + ": it " + error.problem);
  }
  // Whoever else can read the token can read the figures; whoever can change it, lock us out.
  if (std::string problem = secret_file_problem("the token file", path); !problem.empty())
    throw std::invalid_argument(problem);
  std::size_t end = content.find('\n');
  if (end == std::string::npos) end = content.size();
  if (end > 0 && content[end - 1] == '\r') --end;
  std::string token = content.substr(0, end);
  for (char c : token) {
    if (c < 0x21 || c > 0x7e) {
      wipe(token);
      throw std::invalid_argument("the token in " + path +
                                  " must be visible ASCII characters without spaces");
    }
  }
  if (token.size() < kMinTokenLength) {
    throw std::invalid_argument("the token in " + path + " is shorter than " +
                                std::to_string(kMinTokenLength) + " characters");
  }
  return token;
}

std::optional<MonitorSettings> monitor_settings(const Args& args) {
  auto address = args.option("http");
  if (!address) {
    for (const char* name : {"http-token", "http-tls-cert", "http-tls-key"}) {
      if (args.option(name))
        throw std::invalid_argument(std::string("--") + name + " needs --http ADDR:PORT");
    }
    return std::nullopt;
  }
  MonitorSettings settings;
  split_address(*address, settings);
  settings.tls_cert = args.option("http-tls-cert").value_or("");
  settings.tls_key = args.option("http-tls-key").value_or("");
  if (settings.tls_cert.empty() != settings.tls_key.empty())
    throw std::invalid_argument("--http-tls-cert and --http-tls-key go together");
  // Whoever else can read the key can pose as this endpoint. Warned about, not refused: the key
  // may be a service's, kept readable for its group on purpose.
  if (!settings.tls_key.empty() && ::access(settings.tls_key.c_str(), F_OK) == 0) {
    if (std::string problem = secret_file_problem("the TLS key", settings.tls_key);
        !problem.empty())
      std::fprintf(stderr, "WARNING: %s\n", problem.c_str());
  }
  if (auto token_file = args.option("http-token")) settings.token = read_token_file(*token_file);
  if (!settings.loopback && settings.token.empty()) {
    throw std::invalid_argument("--http " + *address +
                                " can be reached from other machines: give --http-token FILE "
                                "(or listen on 127.0.0.1)");
  }
  return settings;
}
