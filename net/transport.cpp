#include "net/transport.h"

#include "net/trust_roots.h"

#include <curl/curl.h>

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

[[noreturn]] void throw_request_failed(CURLcode code) {
  throw std::runtime_error(std::string("HTTP request failed: ") + curl_easy_strerror(code));
}

template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value) {
  CURLcode code = curl_easy_setopt(handle, option, value);
  if (code != CURLE_OK) throw_request_failed(code);
}

// One request: a GET, or a POST when `body` is given. Throws as transport.h says.
nlohmann::json perform_request(const std::string& url, const std::optional<std::string>& body,
                               long timeout_seconds) {
  // Read before any connection so that an unusable KORDAN_EXTRA_CA_FILE is reported as such.
  const std::string roots = trust_roots::active_bundle();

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

  curl_blob blob{};
  blob.data = const_cast<char*>(roots.data());
  blob.len = roots.size();
  blob.flags = CURL_BLOB_COPY;
  set_option(curl, CURLOPT_CAINFO_BLOB, &blob);
  // The blob replaces the library's default CA file, but not its default CA directory, which
  // on Debian is the system store (/etc/ssl/certs): switch that off so that only our roots
  // are trusted.
  set_option(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));

  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  if (body) {
    headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!headers) throw std::bad_alloc();
    set_option(curl, CURLOPT_HTTPHEADER, headers.get());
    set_option(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    set_option(curl, CURLOPT_POSTFIELDS, body->data());
  }

  CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) throw_request_failed(result);

  long status = 0;
  result = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (result != CURLE_OK) throw_request_failed(result);
  if (status < 200 || status > 299) {
    throw std::runtime_error("HTTP status " + std::to_string(status) + ": " + response);
  }

  handle.reset();
  return nlohmann::json::parse(response, nullptr, /*allow_exceptions=*/true,
                               /*ignore_comments=*/false);
}

}  // namespace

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
