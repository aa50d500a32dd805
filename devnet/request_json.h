// JSON from clients, bounded where it is read: nesting deeper than kMaxJsonDepth is refused before
// it is built, so a small body cannot make a huge tree.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

inline constexpr int kMaxJsonDepth = 32;

// Parses a request body. Throws std::invalid_argument with a message for the client when it is
// not JSON (invalid UTF-8 included), nests deeper than kMaxJsonDepth, or holds a number beyond
// a double.
nlohmann::json parse_request_json(const std::string& text);

// The text of an answer. Bytes of the request quoted back in it (an address, a parser's message)
// may not be UTF-8: they are replaced rather than failing the answer.
std::string answer_text(const nlohmann::json& answer);
