/*
 * Turns JSON numbers into fixed-width integers and looks up object members, with range checks
 * where a plain conversion would be undefined or would wrap. The readers with a fallback go
 * through find_member, the required ones through the library's at(), and the 64-bit ones pass what
 * they find to to_int64. Nothing here keeps state, and failures leave as exceptions.
 */
#include "net/json_read.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace json_read {
namespace {

template <typename Integer>
Integer truncate_checked(double value) {
  const double truncated = std::trunc(value);
  // Compare in double: both bounds are exact there (-2^k and 2^k).
  const double low = static_cast<double>(std::numeric_limits<Integer>::min());
  // The integer maximum itself won't do for 64 bits: 2^63 - 1 rounds up to 2^63 as a double, so a
  // test with <= would let 2^63 into the cast.
  const double high = -low;
  // Written as a negation so that NaN, which fails both comparisons, throws too. For 32 bits,
  // 2147483647.9 is cut to 2147483647 and passes, while 2147483648.0 throws.
  if (!(truncated >= low && truncated < high)) {
    throw std::out_of_range("the number " + json(value).dump() + " is out of range for a " +
                            std::to_string(sizeof(Integer) * 8) + "-bit integer");
  }
  return static_cast<Integer>(truncated);
}

}  // namespace

std::int64_t to_int64(const json& value) {
  if (value.is_number_float()) return truncate_checked<std::int64_t>(value.get<double>());
  return value.get<std::int64_t>();
}

std::int32_t to_int32(const json& value) {
  if (value.is_number_float()) return truncate_checked<std::int32_t>(value.get<double>());
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // Unsigned values are tested before the signed read below, where 2^64 - 1 would wrap to -1 and
  // pass the range check.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX)) {
      throw std::out_of_range("the number " + value.dump() +
                              " is out of range for a 32-bit integer");
    }
    return static_cast<std::int32_t>(value.get<std::uint64_t>());
  }
  const std::int64_t wide = value.get<std::int64_t>();  // type error for non-numbers
  if (wide < INT32_MIN || wide > INT32_MAX) {
    throw std::out_of_range("the number " + value.dump() + " is out of range for a 32-bit integer");
  }
  return static_cast<std::int32_t>(wide);
}

const json* find_member(const json& object, const char* key) {
  if (!object.is_object()) {
    throw json::type_error::create(
        306, std::string("cannot use value() with ") + object.type_name(), &object);
  }
  auto it = object.find(key);
  // The pointer refers into `object` and is good only while that member lives. A member holding
  // null is still found, so the readers with a fallback throw a type error for it.
  return it == object.end() ? nullptr : &*it;
}

double number_or(const json& object, const char* key, double fallback) {
  const json* member = find_member(object, key);
  return member ? member->get<double>() : fallback;
}

std::int64_t int64_or(const json& object, const char* key, std::int64_t fallback) {
  const json* member = find_member(object, key);
  return member ? to_int64(*member) : fallback;
}

std::string string_or(const json& object, const char* key, const std::string& fallback) {
  const json* member = find_member(object, key);
  return member ? member->get<std::string>() : fallback;
}

bool bool_or(const json& object, const char* key, bool fallback) {
  const json* member = find_member(object, key);
  return member ? member->get<bool>() : fallback;
}

double required_number(const json& object, const char* key) { return object.at(key).get<double>(); }

std::int64_t required_int64(const json& object, const char* key) {
  return to_int64(object.at(key));
}

std::string required_string(const json& object, const char* key) {
  return object.at(key).get<std::string>();
}

}  // namespace json_read
