/*
 * Implements an unsigned 256-bit number as four 64-bit limbs, limb 0 the least significant, with
 * conversions to and from big-endian bytes and decimal text. The functions keep no state, and
 * those that fill only some limbs rely on a new U256 being zero. The digest check joins two of
 * them: it reads the bytes as a number, then compares by limb.
 */
#include "net/u256.h"

#include <algorithm>

// The first differing limb from the top decides, since it outweighs all the limbs below it.
std::strong_ordering operator<=>(const U256& a, const U256& b) {
  for (int i = 3; i >= 0; --i) {
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] <=> b.limbs[i];
  }
  return std::strong_ordering::equal;
}

U256 u256_from_uint64(std::uint64_t value) {
  U256 result;
  result.limbs[0] = value;
  return result;
}

U256 u256_max() {
  U256 result;
  result.limbs.fill(~std::uint64_t{0});
  return result;
}

U256 u256_from_big_endian(const std::uint8_t* bytes) {
  U256 result;
  for (int limb = 0; limb < 4; ++limb) {
    std::uint64_t word = 0;
    // Bytes 0 to 7 build limb 3 and bytes 24 to 31 build limb 0.
    for (int i = 0; i < 8; ++i) word = (word << 8) | bytes[limb * 8 + i];
    result.limbs[3 - limb] = word;
  }
  return result;
}

std::array<std::uint8_t, 32> u256_to_big_endian(const U256& value) {
  std::array<std::uint8_t, 32> bytes{};
  for (int limb = 0; limb < 4; ++limb) {
    std::uint64_t word = value.limbs[3 - limb];
    for (int i = 7; i >= 0; --i) {
      bytes[limb * 8 + i] = static_cast<std::uint8_t>(word);
      word >>= 8;
    }
  }
  return bytes;
}

U256 u256_from_decimal_text(std::string_view text) {
  U256 value;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    // value = value * 10 + digit, keeping the low 256 bits.
    unsigned __int128 carry = static_cast<unsigned>(c - '0');
    for (std::uint64_t& limb : value.limbs) {
      // Cannot overflow: the largest case, (2^64 - 1) * 10 + 9, is 10 * 2^64 - 1, so the carry
      // stays at most 9. The carry out of limb 3 is dropped, which makes the result wrap at 2^256.
      const unsigned __int128 product = static_cast<unsigned __int128>(limb) * 10u + carry;
      limb = static_cast<std::uint64_t>(product);
      carry = product >> 64;
    }
  }
  return value;
}

std::string u256_to_decimal(const U256& value) {
  U256 rest = value;
  std::string digits;
  auto is_zero = [](const U256& v) {
    return std::all_of(v.limbs.begin(), v.limbs.end(), [](std::uint64_t l) { return l == 0; });
  };
  // The body runs once even for zero, which gives "0" rather than an empty string.
  do {
    // rest /= 10, collecting the remainder as the next digit (least significant first).
    unsigned __int128 remainder = 0;
    for (int i = 3; i >= 0; --i) {
      // The remainder is at most 9, so the quotient fits in 64 bits. For 2^64, limb 1 leaves
      // remainder 1, and limb 0 then yields 1844674407370955161 with the digit 6.
      const unsigned __int128 current = (remainder << 64) | rest.limbs[i];
      rest.limbs[i] = static_cast<std::uint64_t>(current / 10u);
      remainder = current % 10u;
    }
    digits.push_back(static_cast<char>('0' + static_cast<int>(remainder)));
  } while (!is_zero(rest));
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// Reads exactly 32 bytes from digest.
bool digest_below_target(const std::uint8_t* digest, const U256& target) {
  return u256_from_big_endian(digest) < target;
}
