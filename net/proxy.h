#pragma once
// Which proxy the requests to nodes go through: none, one the user names (kordan-cli --proxy,
// the dashboard's Proxy box), or the one the standard environment variables name.
//
// Kinds of proxy: "socks5h://HOST:PORT" (SOCKS5, node names resolved by the proxy, as Tor needs)
// and "http://HOST:PORT" (an HTTP proxy that tunnels with CONNECT). Either may carry
// "USER:PASSWORD@" before the host; such credentials are never shown (shown_proxy). Everything
// else is refused with a message saying what to use: "socks5://" in particular would resolve node
// names here, beside the proxy. Without a port the HTTP library's default for proxies, 1080,
// applies. TLS runs end to end through the tunnel, so the node's certificate is checked against
// our trust roots exactly as without a proxy.
//
// From the environment: https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY, the first one set and not
// empty (all requests are https://). A value without a scheme is an HTTP proxy, as these
// variables are commonly read. no_proxy / NO_PROXY then name hosts reached directly. A proxy the
// user names is used for every node: no_proxy never bypasses it.
#include <optional>
#include <string>
#include <string_view>

namespace proxy {

inline constexpr std::string_view kNoProxyWord = "none";

struct ProxyChoice {
  enum class Kind { environment, none, url };
  Kind kind = Kind::environment;
  std::string url;  // for Kind::url, as checked_proxy_url accepted it
};

// The proxy a request uses now.
struct ActiveProxy {
  std::string url;       // empty: straight to the node
  std::string source;    // "--proxy" style name of where it came from, "" when direct
  std::string no_proxy;  // hosts reached directly (from the environment only)
};

// A --proxy value or the dashboard's box: "none" (any case) for no proxy, "" for the
// environment's, else a proxy URL. Throws std::invalid_argument saying what is wrong.
ProxyChoice parse_proxy_choice(std::string_view text);

// `text` as a proxy URL of a supported kind, or throws std::invalid_argument. With
// `scheme_optional` a value without "scheme://" is taken as an HTTP proxy.
std::string checked_proxy_url(std::string_view text, bool scheme_optional = false);

// What `choice` means now (reads the environment for Kind::environment). Throws
// std::invalid_argument when an environment variable names an unsupported proxy.
ActiveProxy resolve_proxy(const ProxyChoice& choice);

// The URL with any user name and password replaced by "***", made printable: for messages.
std::string shown_proxy(std::string_view url);

// The choice every request of this process follows; the environment's until set.
void set_process_proxy(ProxyChoice choice);
ProxyChoice process_proxy();

// resolve_proxy(process_proxy()), for messages such as "through proxy ..."; nothing when requests
// go straight to the nodes.
std::optional<ActiveProxy> process_proxy_in_effect();

}  // namespace proxy
