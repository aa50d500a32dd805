/*
 * Checks the step from a difficulty to the 256-bit target and the comparison of a 32-byte digest
 * with it. Targets are compared as decimal text, since no built-in integer holds them; digests are
 * tried just at and just below the boundary.
 */
#include <gtest/gtest.h>

#include "devnet/target.h"

namespace {

TEST(TargetForDifficulty, IsTwoToThe256DividedByTheDifficultyCappedAtTheLargestValue) {
  struct Case {
    std::uint64_t difficulty;
    const char* decimal;
  };
  // The division rounds down: 2^256 / 50 ends in 798.72 and the target in 798. Difficulty 1 would
  // need a 257th bit, hence the cap.
  const Case cases[] = {
      {1,
       "115792089237316195423570985008687907853269984665640564039457584007913129639935"},  // capped
      {2,
       "57896044618658097711785492504343953926634992332820282019728792003956564819968"},  // exact
                                                                                          // power
      {3, "38597363079105398474523661669562635951089994888546854679819194669304376546645"},
      {7, "16541727033902313631938712144098272550467140666520080577065369143987589948562"},
      {50, "2315841784746323908471419700173758157065399693312811280789151680158262592798"},
      {9223372036854775807ull, "12554203470773361529032708314099086686205783271244818284560"},
      {18446744073709551615ull, "6277101735386680764176071790128604879584176795969512275969"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u256_to_decimal(target_for_difficulty(c.difficulty)), c.decimal)
        << "difficulty " << c.difficulty;
  }
}

TEST(TargetForDifficulty, DifficultyOneAcceptsEveryDigestAndTwoHalfOfThem) {
  std::uint8_t all_ones[32];
  std::fill(std::begin(all_ones), std::end(all_ones), 0xff);
  // The largest digest is not below 2^256 - 1 (the cap), but the next one down is.
  EXPECT_FALSE(digest_below_target(all_ones, target_for_difficulty(1)));
  // The last byte is the least significant, so this digest is 2^256 - 2.
  all_ones[31] = 0xfe;
  EXPECT_TRUE(digest_below_target(all_ones, target_for_difficulty(1)));

  // 0x80 and 31 zero bytes make 2^255, exactly the target for 2, and equal is not below.
  std::uint8_t half[32] = {0x80};
  EXPECT_FALSE(digest_below_target(half, target_for_difficulty(2)));
  // Now 2^255 - 1, the largest digest that passes.
  half[0] = 0x7f;
  std::fill(half + 1, half + 32, 0xff);
  EXPECT_TRUE(digest_below_target(half, target_for_difficulty(2)));
}

}  // namespace
