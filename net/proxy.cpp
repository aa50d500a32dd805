/*
 * Turns a proxy setting into the address requests should use, or throws std::invalid_argument.
 * Text from the user goes through parse_proxy_choice, which validates a URL before it can be
 * stored; environment values are validated later, when resolve_proxy reads them. Both paths meet
 * in checked_proxy_url, whose refusals quote the address through shown_proxy to mask credentials.
 * The process-wide choice sits behind a mutex and is resolved anew on each process_proxy_in_effect
 * call.
 */
#include "net/proxy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "net/printable_text.h"

namespace proxy {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One part of a parsed URL, or nothing when it has none.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  // curl_url_get allocated this text; owning it first frees it even if building the string throws.
  std::unique_ptr<char, TextDeleter> owned(text);
  return std::string(text);
}

[[noreturn]] void refuse(std::string_view url, const std::string& why) {
  throw std::invalid_argument("proxy \"" + shown_proxy(url) + "\" " + why);
}

std::mutex process_mutex;
ProxyChoice process_choice;  // guarded by process_mutex

// An empty variable counts as unset, so resolve_proxy moves on to the next name.
const char* environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::string checked_proxy_url(std::string_view text, bool scheme_optional) {
  const std::string given(text);
  const std::size_t scheme_end = given.find("://");
  if (given.empty()) throw std::invalid_argument("the proxy address is empty");
  if (scheme_end == std::string::npos && !scheme_optional)
    refuse(given, "has no scheme: use socks5h://HOST:PORT or http://HOST:PORT");
  const std::string full = scheme_end == std::string::npos ? "http://" + given : given;
  const std::string scheme = lower(full.substr(0, full.find("://")));
  if (scheme == "socks5")
    refuse(given,
           "would resolve node names on this machine, outside the proxy: use socks5h:// instead");
  if (scheme != "socks5h" && scheme != "http")
    refuse(given, "is of a kind not supported (" + printable_text(scheme) +
                      "://): use socks5h://HOST:PORT or http://HOST:PORT");

  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) throw std::bad_alloc();
  // The flag keeps libcurl from rejecting a scheme its own build lacks; the checks above already
  // limit the scheme to two.
  if (curl_url_set(url.get(), CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    refuse(given, "is not a valid address");
  const std::optional<std::string> host = url_part(url.get(), CURLUPART_HOST);
  if (!host || host->empty()) refuse(given, "names no host");
  const std::optional<std::string> path = url_part(url.get(), CURLUPART_PATH);
  if ((path && *path != "/" && !path->empty()) || url_part(url.get(), CURLUPART_QUERY) ||
      url_part(url.get(), CURLUPART_FRAGMENT))
    refuse(given, "has more than a scheme, a host and a port");
  // Keeps the caller's spelling and any credentials, so it needs shown_proxy before display.
  return full;
}

ProxyChoice parse_proxy_choice(std::string_view text) {
  if (text.empty()) return {};
  if (lower(text) == kNoProxyWord) return {ProxyChoice::Kind::none, ""};
  return {ProxyChoice::Kind::url, checked_proxy_url(text)};
}

ActiveProxy resolve_proxy(const ProxyChoice& choice) {
  switch (choice.kind) {
    case ProxyChoice::Kind::none:
      return {};
    case ProxyChoice::Kind::url:
      return {choice.url, "--proxy", ""};
    case ProxyChoice::Kind::environment:
      break;
  }
  // The first non-empty variable decides: a bad value throws instead of falling through to the
  // next, which would silently change the route.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = environment_value(name);
    if (value == nullptr) continue;
    std::string url;
    try {
      url = checked_proxy_url(value, true);
    } catch (const std::invalid_argument& error) {
      throw std::invalid_argument(std::string(error.what()) + " (from the environment variable " +
                                  name + "; --proxy none ignores it)");
    }
    const char* no_proxy = environment_value("no_proxy");
    if (no_proxy == nullptr) no_proxy = environment_value("NO_PROXY");
    return {url, name, no_proxy == nullptr ? "" : no_proxy};
  }
  return {};
}

std::string shown_proxy(std::string_view url) {
  std::string shown(url);
  const std::size_t scheme_end = shown.find("://");
  const std::size_t authority = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  // The last "@" anywhere: a proxy address has no path, and a password may hold a "/" unescaped.
  const std::size_t at = shown.rfind('@');
  if (at != std::string::npos && at >= authority) shown.replace(authority, at - authority, "***");
  return printable_text(shown);
}

void set_process_proxy(ProxyChoice choice) {
  std::lock_guard lock(process_mutex);
  process_choice = std::move(choice);
}

ProxyChoice process_proxy() {
  // The copy is made under the lock, so a later set_process_proxy cannot change what the caller
  // holds.
  std::lock_guard lock(process_mutex);
  return process_choice;
}

std::optional<ActiveProxy> process_proxy_in_effect() {
  ActiveProxy active = resolve_proxy(process_proxy());
  if (active.url.empty()) return std::nullopt;
  return active;
}

}  // namespace proxy
