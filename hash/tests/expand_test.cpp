/*
 * Checks expand against a chain of BLAKE2b-512 values: the first is the hash of the seed, each
 * later one hashes the 64 bytes before it, and the output takes 32 bytes from each. Calls go
 * through expanded, which also checks that the bytes past the end stay untouched. The expected
 * chain is rebuilt here with blake2b.
 */
#include "hash/expand.h"

#include <gtest/gtest.h>

#include "hash/blake2b.h"
#include "hex.h"

namespace {

std::vector<uint8_t> expanded(const std::vector<uint8_t>& seed, uint32_t n) {
  std::vector<uint8_t> out(n + 16, 0xee);  // guard bytes past the end
  expand(seed.data(), static_cast<uint32_t>(seed.size()), out.data(), n);
  for (size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xee) << "wrote past out_len " << n;
  out.resize(n);
  return out;
}

TEST(Expand, ZeroLengthWritesNothing) { expanded(bytes_of("seed"), 0); }

TEST(Expand, FollowsTheChainOfHalves) {
  auto seed = bytes_of("seed");
  uint8_t v1[64], v2[64];
  blake2b(seed.data(), 4, v1);
  blake2b(v1, 64, v2);

  auto one = expanded(seed, 1);
  EXPECT_EQ(one[0], v1[0]);

  auto out = expanded(seed, 64);
  EXPECT_EQ(hex_of(out.data(), 32), hex_of(v1, 32));
  EXPECT_EQ(hex_of(out.data() + 32, 32), hex_of(v2, 32));
  // Tells the chain apart from an expansion that copies whole 64-byte values, which would also
  // pass the check on the first half.
  EXPECT_NE(hex_of(out.data(), 64), hex_of(v1, 64));
}

TEST(Expand, TwoHundredSixtyFourBytesTakeEightFromTheNinthValue) {
  auto seed = bytes_of("register file");
  uint8_t v[64];
  blake2b(seed.data(), static_cast<uint32_t>(seed.size()), v);
  // 264 = 8 * 32 + 8, so the last 8 bytes start the ninth value, eight hashes after the first.
  for (int k = 1; k < 9; ++k) {
    uint8_t next[64];
    blake2b(v, 64, next);
    std::copy(next, next + 64, v);
  }
  auto out = expanded(seed, 264);
  EXPECT_EQ(hex_of(out.data() + 256, 8), hex_of(v, 8));
}

TEST(Expand, ShorterOutputIsPrefixOfLonger) {
  auto seed = pattern(64);
  auto longer = expanded(seed, 6144);
  for (uint32_t n : {1u, 31u, 32u, 33u, 64u, 264u, 6143u}) {
    auto shorter = expanded(seed, n);
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), longer.begin())) << n;
  }
}

TEST(Expand, EmptySeedIsValid) {
  std::vector<uint8_t> empty;
  uint8_t v1[64];
  blake2b(nullptr, 0, v1);
  auto out = expanded(empty, 32);
  EXPECT_EQ(hex_of(out.data(), 32), hex_of(v1, 32));
}

}  // namespace
