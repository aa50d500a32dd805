// The 256-bit target type and the digest comparison the miner makes.
#include "net/u256.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// 2^256 - 1, the value with all four limbs full.
const char* const kMaxDecimal =
    "115792089237316195423570985008687907853269984665640564039457584007913129639935";

U256 random_u256(std::mt19937_64& random) {
  U256 value;
  for (auto& limb : value.limbs) limb = random();
  // Many values with long runs of equal leading limbs, where ordering mistakes hide.
  if (random() % 2) value.limbs[3] = value.limbs[2] = 7;
  return value;
}

TEST(U256Test, DecimalTextReadsDigitsOnlyAndWraps) {
  struct Case {
    std::string text;
    U256 expected;
  };
  U256 max_minus_9 = u256_max();
  max_minus_9.limbs[0] -= 9;  // (2^256 - 1) * 10 mod 2^256 = 2^256 - 10
  // 2^64 is the first value that needs a second limb, so it shows the carry out of limb 0.
  U256 two_to_64;
  two_to_64.limbs[1] = 1;
  // Characters other than digits are dropped, not treated as an end or an error: "-12.5e3" leaves
  // 1, 2, 5, 3 and reads as 1253.
  const Case cases[] = {
      {"", u256_from_uint64(0)},
      {"0", u256_from_uint64(0)},
      {"1000", u256_from_uint64(1000)},
      {"-12.5e3", u256_from_uint64(1253)},
      {" 1,000 ", u256_from_uint64(1000)},
      {"18446744073709551616", two_to_64},
      {kMaxDecimal, u256_max()},
      {std::string(kMaxDecimal) + "0", max_minus_9},
      {"115792089237316195423570985008687907853269984665640564039457584007913129639936",
       u256_from_uint64(0)},  // 2^256
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u256_from_decimal_text(c.text), c.expected) << c.text;
  }
}

TEST(U256Test, DecimalTextAndBigEndianBytesRoundTrip) {
  EXPECT_EQ(u256_to_decimal(u256_from_uint64(0)), "0");
  EXPECT_EQ(u256_to_decimal(u256_max()), kMaxDecimal);

  // A fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    const U256 value = random_u256(random);
    EXPECT_EQ(u256_from_decimal_text(u256_to_decimal(value)), value);
    const auto bytes = u256_to_big_endian(value);
    EXPECT_EQ(u256_from_big_endian(bytes.data()), value);
    // The round trip alone would also pass if both conversions used the same wrong byte order;
    // this pins the order itself.
    EXPECT_EQ(bytes[0],
              static_cast<std::uint8_t>(value.limbs[3] >> 56));  // byte 0 most significant
  }
}

TEST(U256Test, OrderIsTheOrderOfTheBigEndianBytes) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 5000; ++i) {
    const U256 a = random_u256(random);
    // Independent random values practically never match, so every third pair is made equal to
    // exercise == and the false side of <.
    const U256 b = (i % 3 == 0) ? a : random_u256(random);
    // memcmp compares unsigned bytes from the first one on, which for big-endian text is numeric
    // order, so it checks the operators without using them.
    const int bytes_order =
        std::memcmp(u256_to_big_endian(a).data(), u256_to_big_endian(b).data(), 32);
    EXPECT_EQ(a < b, bytes_order < 0);
    EXPECT_EQ(a == b, bytes_order == 0);
  }
}

TEST(U256Test, DigestIsASolutionOnlyWhenStrictlyBelowTheTarget) {
  const U256 target = u256_from_decimal_text(
      "452312848583266388373324160190187140051835877600158453279131187530910662655");  // 2^248 - 1
  std::uint8_t digest[64];
  std::memset(digest, 0xFF, sizeof digest);  // bytes 32..63 must not matter

  // Overwrites only the first half of the digest, leaving the 0xFF tail in place for every check
  // below.
  auto set_first_32 = [&](const U256& value) {
    const auto bytes = u256_to_big_endian(value);
    std::memcpy(digest, bytes.data(), 32);
  };
  set_first_32(target);
  EXPECT_FALSE(digest_below_target(digest, target));  // equal is not a solution
  U256 one_less = target;
  // The target's lowest limb is all ones, so subtracting here needs no borrow from the next limb.
  one_less.limbs[0] -= 1;
  set_first_32(one_less);
  EXPECT_TRUE(digest_below_target(digest, target));
  set_first_32(u256_from_uint64(0));
  EXPECT_TRUE(digest_below_target(digest, target));
  EXPECT_FALSE(digest_below_target(digest, u256_from_uint64(0)));  // nothing is below zero
  // The first 32 bytes are still zero from the step before, and byte 0 has 31 bytes below it, so
  // setting it to 1 gives 2^(31 * 8).
  digest[0] = 0x01;                                                // 2^248: one above the target
  EXPECT_FALSE(digest_below_target(digest, target));
}

}  // namespace
