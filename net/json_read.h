#pragma once
// Reading members of node answers with the JSON library's own rules and error messages:
//   * a member with a default: absent gives the default, present must have the type
//     (else the library's "type must be ..." error); reading from a value that is not an
//     object is the library's "cannot use value() with ..." error;
//   * a required member: absent is the library's "key '...' not found" error.
// One change from the library: a floating-point number outside the range of the integer it
// is read into is an std::out_of_range error instead of undefined behaviour.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace json_read {

using nlohmann::json;

// A JSON number as a signed 64-bit integer: integers as the library converts them (an unsigned
// value above 2^63 - 1 wraps), floating point truncated toward zero. Anything else is the
// library's "type must be number, but is ..." error.
std::int64_t to_int64(const json& value);

// A JSON number or boolean as a 32-bit integer (true 1, false 0, fractions cut toward zero);
// a value outside the 32-bit range is std::out_of_range.
std::int32_t to_int32(const json& value);

// The member `key` of `object`, or nullptr when it has none. Throws the library's
// "cannot use value() with ..." error when `object` is not an object.
const json* find_member(const json& object, const char* key);

double number_or(const json& object, const char* key, double fallback);
std::int64_t int64_or(const json& object, const char* key, std::int64_t fallback);
std::string string_or(const json& object, const char* key, const std::string& fallback);
bool bool_or(const json& object, const char* key, bool fallback);

double required_number(const json& object, const char* key);
std::int64_t required_int64(const json& object, const char* key);
std::string required_string(const json& object, const char* key);

}  // namespace json_read
