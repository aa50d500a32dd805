#pragma once
// HTTPS requests with JSON bodies to nodes and pools.
//
// Each call opens its own connection, runs the request to completion on the calling thread
// and returns the parsed JSON answer or throws; nothing is kept between calls, so any number
// of threads may call at once. There are no retries here: retry and fail-over are the
// callers' policy. Server certificates are always verified, against the roots of
// net/trust_roots.h only, also through a proxy (net/proxy.h: the process's choice, read at the
// start of each request). Redirects are not followed.
//
// Errors, with their messages (the callers show them):
//   std::runtime_error  "curl_easy_init failed"
//   std::runtime_error  "HTTP request failed: " + the cause:
//                         "only https:// addresses are used, not \"<url>\"" (nothing is sent),
//                         "certificate is for another host", "certificate expired",
//                         "certificate not valid yet", "certificate not issued by a trusted
//                         root", "certificate revoked", "certificate not accepted: <reason>",
//                         "answer larger than 8 MiB", else the HTTP library's text
//                         (connection, TLS, "Timeout was reached", ...); through a proxy
//                         (net/proxy.h) any of these ends in " (through proxy <url>)", the
//                         URL without its credentials; an unsupported proxy from the
//                         environment is refused with proxy::resolve_proxy's message
//   std::runtime_error  "HTTP status " + code + ": " + the answer's body as printable_excerpt
//                       gives it (net/printable_text.h), for any status outside 200..299 (3xx
//                       included)
//   std::runtime_error  the trust_roots message when KORDAN_EXTRA_CA_FILE is unusable
//   std::runtime_error  "the node's answer is nested deeper than 32 levels"
//   nlohmann::json::parse_error  the answer's body is not JSON (an empty body included); what
//                       the parser quotes of the body is cut and made printable
//   nlohmann::json::type_error   a POST body holds invalid UTF-8 (before any connection)
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Every caller uses this limit; tests pass shorter ones.
inline constexpr long kRequestTimeoutSeconds = 5;

// Largest answer body accepted, in bytes (8 MiB); one byte more fails the request.
inline constexpr std::size_t kMaxResponseBytes = 8 * 1024 * 1024;

// Deepest nesting of arrays and objects accepted in an answer; the node API needs a handful.
inline constexpr int kMaxAnswerDepth = 32;

// An answer body parsed strictly (no comments) as transport.h's errors say: nesting deeper than
// kMaxAnswerDepth is refused as soon as it is met.
nlohmann::json parse_node_answer(std::string_view body);

// GET `url` (https:// only); `timeout_seconds` bounds the whole request, connection set-up
// included.
nlohmann::json http_get_json(const std::string& url, long timeout_seconds = kRequestTimeoutSeconds);

// POST `body` to `url` as compact JSON (keys in ascending order, no whitespace, non-ASCII
// characters unescaped) with "Content-Type: application/json".
nlohmann::json http_post_json(const std::string& url, const nlohmann::json& body,
                              long timeout_seconds = kRequestTimeoutSeconds);

// The HTTP library's body sink: appends the chunk to the std::string at `buffer` and returns
// its length, or returns 0 (refusing it, which aborts the transfer) when the buffer would
// grow past kMaxResponseBytes.
std::size_t write_cb(char* data, std::size_t size, std::size_t count, void* buffer);

// Process-wide set-up and release of the HTTP library, balanced one to one (the library
// counts them). Requests also work without it; a mining run brackets itself with the pair.
void http_library_init();
void http_library_cleanup();
