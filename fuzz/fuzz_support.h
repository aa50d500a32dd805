// What the fuzz targets share: turning the input into what the code under test receives, and
// stopping loudly when a property fails. A target catches only the exceptions its code documents;
// everything else (a crash, a sanitizer report, another exception, a failed check) is a finding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace fuzz {

inline std::string text_of(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A node's answer body as the transport turns it into JSON (strict, no comments); nothing when
// the transport would have thrown instead: a parse error, or out_of_range for a number too large
// for a double ("1e999").
inline std::optional<nlohmann::json> parse_answer(const std::uint8_t* data, std::size_t size) {
  try {
    return nlohmann::json::parse(text_of(data, size), nullptr, /*allow_exceptions=*/true,
                                 /*ignore_comments=*/false);
  } catch (const nlohmann::json::parse_error&) {
    return std::nullopt;
  } catch (const nlohmann::json::out_of_range&) {
    return std::nullopt;
  }
}

// The input split at its first line feed: the first line and the rest (empty when there is no
// line feed). Seeds stay readable: a password or a request path on the first line.
inline std::pair<std::string, std::string> first_line_and_rest(const std::uint8_t* data,
                                                               std::size_t size) {
  const std::string text = text_of(data, size);
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) return {text, ""};
  return {text.substr(0, end), text.substr(end + 1)};
}

// A property that must hold for every input; a failure aborts, which libFuzzer reports as a crash.
[[noreturn]] inline void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "property failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

inline void check(bool condition, const char* what, const std::string& detail = "") {
  if (!condition) fail(what, detail);
}

}  // namespace fuzz
