#pragma once
// JSON from outside, bounded where it is parsed: the parser keeps its own stack, so depth costs
// memory rather than our stack, and without a limit a few MiB of "[" become millions of nested
// values. Nesting deeper than the limit is refused as soon as it is met, before the tree is built.
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

// Thrown when the text nests arrays and objects deeper than the limit.
struct JsonTooDeep : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses `text` strictly (no comments), accepting at most `max_depth` levels of arrays and
// objects. Throws JsonTooDeep beyond that, and the library's own exceptions for text that is not
// JSON.
nlohmann::json parse_json_bounded(std::string_view text, int max_depth);
