#pragma once
// An unsigned 256-bit integer: the mining target, compared with the first 32 bytes of a
// proof-of-work digest read as a big-endian number (byte 0 most significant).
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

struct U256 {
  // limbs[0] holds the least significant 64 bits.
  std::array<std::uint64_t, 4> limbs{};

  friend bool operator==(const U256&, const U256&) = default;
  friend std::strong_ordering operator<=>(const U256& a, const U256& b);
};

U256 u256_from_uint64(std::uint64_t value);
U256 u256_max();  // 2^256 - 1

// The 32 bytes at `bytes` read as a big-endian number, and back.
U256 u256_from_big_endian(const std::uint8_t* bytes);
std::array<std::uint8_t, 32> u256_to_big_endian(const U256& value);

// Reads decimal digits: every character that is not 0..9 is skipped, and the value wraps
// modulo 2^256 instead of failing; so "-12.5e3" reads as 1253. Never throws.
U256 u256_from_decimal_text(std::string_view text);

// Plain decimal digits ("0" for zero).
std::string u256_to_decimal(const U256& value);

// True when the first 32 bytes of `digest`, read big-endian, are strictly below `target`.
bool digest_below_target(const std::uint8_t* digest, const U256& target);
