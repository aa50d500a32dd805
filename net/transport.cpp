#include "net/transport.h"

#include "net/bounded_json.h"
#include "net/printable_text.h"
#include "net/proxy.h"
#include "net/trust_roots.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

[[noreturn]] void throw_request_failed(const std::string& cause) {
  throw std::runtime_error("HTTP request failed: " + cause);
}

[[noreturn]] void throw_request_failed(CURLcode code) {
  throw_request_failed(curl_easy_strerror(code));
}

// What the TLS library found wrong with the server's certificate, in words a user can act on.
// The library's own text is the same for every cause.
std::string certificate_problem(long verify_result) {
  switch (verify_result) {
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
      // The chain verified, or was not looked at yet: the HTTP library checks the host name
      // first, and its result stands at "unspecified" until the chain's result is stored.
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "certificate is for another host";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "certificate expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "certificate not valid yet";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "certificate not issued by a trusted root";
    case X509_V_ERR_CERT_REVOKED:
      return "certificate revoked";
    default:
      return std::string("certificate not accepted: ") +
             X509_verify_cert_error_string(verify_result);
  }
}

// The failure of a transfer that the HTTP library reported as `code`, in plain words where its
// own text would mislead.
[[noreturn]] void throw_transfer_failed(CURL* curl, CURLcode code) {
  if (code == CURLE_PEER_FAILED_VERIFICATION) {
    long verify_result = X509_V_OK;
    if (curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result) != CURLE_OK)
      throw_request_failed(code);
    throw_request_failed(certificate_problem(verify_result));
  }
  // Only our body sink refuses data, and only when the answer would pass the cap.
  if (code == CURLE_WRITE_ERROR)
    throw_request_failed("answer larger than " + std::to_string(kMaxResponseBytes / (1024 * 1024)) +
                         " MiB");
  throw_request_failed(code);
}

bool is_https(const std::string& url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value) {
  CURLcode code = curl_easy_setopt(handle, option, value);
  if (code != CURLE_OK) throw_request_failed(code);
}

// The route to the node, always set explicitly so that the HTTP library's own reading of the
// environment plays no part: the variables are read by proxy::resolve_proxy, which refuses kinds
// of proxy we do not support. TLS options stay those of the node: through an http:// or socks5h://
// proxy the TLS session runs end to end with the node.
void set_proxy_options(CURL* curl, const proxy::ActiveProxy& route) {
  // An empty text means no proxy at all, whatever the environment says.
  set_option(curl, CURLOPT_PROXY, route.url.c_str());
  // A proxy the user named is used for every host; one from the environment skips the hosts
  // its no_proxy names.
  set_option(curl, CURLOPT_NOPROXY, route.no_proxy.c_str());
}

// One request: a GET, or a POST when `body` is given. Throws as transport.h says.
nlohmann::json perform_request(const std::string& url, const std::optional<std::string>& body,
                               long timeout_seconds) {
  // Signed transfers and shares must never leave in clear text, and a node's text must never
  // make us read a local file.
  if (!is_https(url))
    throw_request_failed("only https:// addresses are used, not \"" + printable_excerpt(url) +
                         "\"");
  // Read before any connection so that an unusable KORDAN_EXTRA_CA_FILE is reported as such.
  const std::string roots = trust_roots::active_bundle();
  proxy::ActiveProxy route;
  try {
    route = proxy::resolve_proxy(proxy::process_proxy());
  } catch (const std::invalid_argument& error) {
    throw_request_failed(error.what());
  }

  std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
  if (!handle) throw std::runtime_error("curl_easy_init failed");
  CURL* curl = handle.get();

  std::string response;
  set_option(curl, CURLOPT_URL, url.c_str());
  set_option(curl, CURLOPT_WRITEFUNCTION, &write_cb);
  set_option(curl, CURLOPT_WRITEDATA, static_cast<void*>(&response));
  set_option(curl, CURLOPT_TIMEOUT, timeout_seconds);
  // No signals for time-outs: they would not work off the main thread.
  set_option(curl, CURLOPT_NOSIGNAL, 1L);
  // The same rule inside the HTTP library, whatever it might be asked to follow.
  set_option(curl, CURLOPT_PROTOCOLS_STR, "https");

  curl_blob blob{};
  blob.data = const_cast<char*>(roots.data());
  blob.len = roots.size();
  blob.flags = CURL_BLOB_COPY;
  set_option(curl, CURLOPT_CAINFO_BLOB, &blob);
  // The blob replaces the library's default CA file, but not its default CA directory, which
  // on Debian is the system store (/etc/ssl/certs): switch that off so that only our roots
  // are trusted.
  set_option(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));

  set_proxy_options(curl, route);

  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  if (body) {
    headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!headers) throw std::bad_alloc();
    set_option(curl, CURLOPT_HTTPHEADER, headers.get());
    set_option(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    set_option(curl, CURLOPT_POSTFIELDS, body->data());
  }

  CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    try {
      throw_transfer_failed(curl, result);
    } catch (const std::runtime_error& error) {
      if (route.url.empty()) throw;
      // Whether the proxy or the node failed, the user needs to know a proxy was in the way.
      throw std::runtime_error(std::string(error.what()) + " (through proxy " +
                               proxy::shown_proxy(route.url) + ")");
    }
  }

  long status = 0;
  result = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) throw_request_failed(result);
  if (status < 200 || status > 299) {
    throw std::runtime_error("HTTP status " + std::to_string(status) + ": " +
                             printable_excerpt(response));
  }

  handle.reset();
  return parse_node_answer(response);
}

}  // namespace

nlohmann::json parse_node_answer(std::string_view body) {
  using nlohmann::json;
  try {
    return parse_json_bounded(body, kMaxAnswerDepth);
  } catch (const JsonTooDeep&) {
    throw std::runtime_error("the node's answer is nested deeper than " +
                             std::to_string(kMaxAnswerDepth) + " levels");
  } catch (const json::parse_error& error) {
    // The parser quotes what it read last, which can be most of the answer, raw.
    const std::string_view message = error.what();
    const std::size_t detail = message.find(": ");
    if (detail == std::string_view::npos) throw;
    const std::string_view what_was_read = message.substr(detail + 2);
    const std::string shown = printable_excerpt(what_was_read);
    if (shown == what_was_read) throw;
    throw json::parse_error::create(error.id, error.byte, shown, nullptr);
  }
}

std::size_t write_cb(char* data, std::size_t size, std::size_t count, void* buffer) {
  auto* response = static_cast<std::string*>(buffer);
  const std::size_t length = size * count;
  if (length > kMaxResponseBytes - response->size()) return 0;
  response->append(data, length);
  return length;
}

nlohmann::json http_get_json(const std::string& url, long timeout_seconds) {
  return perform_request(url, std::nullopt, timeout_seconds);
}

nlohmann::json http_post_json(const std::string& url, const nlohmann::json& body,
                              long timeout_seconds) {
  // Serialized first: invalid UTF-8 throws here, before any connection is made.
  return perform_request(url, body.dump(), timeout_seconds);
}

void http_library_init() {
  CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
  if (code != CURLE_OK) {
    throw std::runtime_error(std::string("curl_global_init failed: ") + curl_easy_strerror(code));
  }
}

void http_library_cleanup() { curl_global_cleanup(); }
