/*
 * Tests the register machine at two levels. Single operations are compared with worked results,
 * with 128-bit products and, for the square root, with a second routine. Whole runs of run_vm then
 * use small patterned ROMs and compare digests with each other, to show which input and ROM bytes
 * matter.
 */
#include "hash/vm.h"

#include <gtest/gtest.h>

#include "hash/vm_ops.h"
#include "hex.h"

namespace {

constexpr uint64_t kMax = ~0ULL;

struct OpCase {
  const char* what;
  uint32_t opcode;
  uint64_t a, b, result;
};

TEST(VmOperations, Table) {
  // Some rows worked out: 2^63 * 6 is 3 * 2^64, so its low half is 0; max * max is 2^128 - 2^65 +
  // 1, so its high half is max - 1. Rotation counts act modulo 64, so 65 rotates by 1. ISQRT xors
  // the root with B, and opcode 0x19 selects 9, XOR.
  const OpCase cases[] = {
      {"ADD wraps", 0, kMax, 2, 1},
      {"SUB wraps", 1, 1, 2, kMax},
      {"MUL keeps the low half", 2, 1ULL << 63, 6, 0},
      {"MULHI of max by max", 3, kMax, kMax, kMax - 1},
      {"MULHI small", 3, 1ULL << 32, 1ULL << 32, 1},
      {"DIV", 4, 100, 7, 14},
      {"DIV by zero", 4, 5, 0, 5 ^ 0xdeadbeefcafebabeULL},
      {"MOD", 5, 100, 7, 2},
      {"MOD by zero", 5, 5, 0, 5 ^ 0xbaadf00dULL},
      {"ISQRT of 0 gives B", 6, 0, 0x1234, 0x1234},
      {"ISQRT of max", 6, kMax, 9, 4294967295ULL ^ 9},
      {"ISQRT of a perfect square", 6, 144, 0, 12},
      {"ISQRT just below a square", 6, 143, 0, 11},
      {"ISQRT of (2^32-1)^2", 6, 0xfffffffe00000001ULL, 0, 0xffffffffULL},
      {"ROL", 7, 0x8000000000000001ULL, 1, 3},
      {"ROL by 64", 7, 0x0123456789abcdefULL, 64, 0x0123456789abcdefULL},
      {"ROL by 128", 7, 0x0123456789abcdefULL, 128, 0x0123456789abcdefULL},
      {"ROL by 65", 7, 0x8000000000000001ULL, 65, 3},
      {"ROR", 8, 3, 1, 0x8000000000000001ULL},
      {"ROR by 64", 8, 0x0123456789abcdefULL, 64, 0x0123456789abcdefULL},
      {"ROR by 0", 8, 0x0123456789abcdefULL, 0, 0x0123456789abcdefULL},
      {"XOR", 9, 0xf0f0, 0xff00, 0x0ff0},
      {"AND", 10, 0xf0f0, 0xff00, 0xf000},
      {"OR", 11, 0xf0f0, 0xff00, 0xfff0},
      {"XNOR", 12, 0xf0f0, 0xff00, ~0x0ff0ULL},
      {"only the low 4 bits select", 0x19, 0xf0f0, 0xff00, 0x0ff0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vm_operation(c.opcode, c.a, c.b), c.result) << c.what;
  }
}

TEST(VmOperations, MixFollowsItsSevenSteps) {
  // Worked by hand from the definition for A = 1, B = 2.
  uint64_t s = 3;
  uint64_t x = rotl64(s ^ 0xbf58476d1ce4e5b9ULL, 32);
  uint64_t y = x + 0x9e3779b97f4a7c15ULL;
  uint64_t z = rotr64(2 ^ y, 24);
  uint64_t s2 = s + z;
  uint64_t w = rotr64(x ^ s2, 16) + y;
  uint64_t expected = rotl64(w ^ z, 1) ^ s2;
  // Three opcodes share the mix; with 0 to 12 in the table above, every value of the low four bits
  // has an operation.
  for (uint32_t code : {13u, 14u, 15u}) EXPECT_EQ(vm_operation(code, 1, 2), expected) << code;
  EXPECT_EQ(vm_mix(0, 0), vm_operation(13, 0, 0));
}

TEST(VmOperations, PortableMulhiAgreesWithWideProduct) {
  uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < 10000; ++i) {
    uint64_t a = x, b = x * 0xbf58476d1ce4e5b9ULL + static_cast<uint64_t>(i);
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    // The reference multiplies in 128 bits, a compiler extension, and keeps the upper 64.
    ASSERT_EQ(mulhi64_portable(a, b),
              static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64));
  }
  EXPECT_EQ(mulhi64_portable(kMax, kMax), kMax - 1);
}

TEST(VmOperations, IsqrtIsExactAroundSquares) {
  for (uint64_t r : {1ULL, 2ULL, 1000ULL, 3037000499ULL, 4294967295ULL}) {
    EXPECT_EQ(isqrt64(r * r), r);
    EXPECT_EQ(isqrt64(r * r - 1), r - 1);
    if (r < 4294967295ULL) {
      // r * r + 2 * r is one below the next square: r = 1000 gives 1002000, while 1001 squared is
      // 1002001.
      EXPECT_EQ(isqrt64(r * r + 2 * r), r);
    }
  }
}

TEST(VmOperations, BranchFreeIsqrtEqualsTheDigitLoop) {
  // Around every square the double estimate may land one off either way; near 2^64 the double
  // rounds up past the largest root.
  for (uint64_t r : {1ULL, 2ULL, 3ULL, 1000ULL, 94906265ULL, 94906266ULL, 3037000499ULL,
                     4294967294ULL, 4294967295ULL}) {
    // Nothing wraps at the top: for r = 4294967295, r * r + 2 * r is exactly 2^64 - 1.
    for (uint64_t a : {r * r - 1, r * r, r * r + 1, r * r + 2 * r - 1, r * r + 2 * r}) {
      EXPECT_EQ(isqrt64_constant_time(a), isqrt64(a)) << a;
    }
  }
  // A double holds every integer up to 2^53; 2^53 + 1 is the first it has to round.
  for (uint64_t a :
       std::vector<uint64_t>{0, kMax, kMax - 1, 1ULL << 53, (1ULL << 53) + 1, (1ULL << 63) - 1}) {
    EXPECT_EQ(isqrt64_constant_time(a), isqrt64(a)) << a;
  }
  uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < 200000; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const uint64_t a = x >> (i % 64);  // every magnitude
    ASSERT_EQ(isqrt64_constant_time(a), isqrt64(a)) << a;
  }
  // Squares whose neighbours no double tells apart: from 2^26.5 (squares past 2^53) to the top.
  for (uint64_t r : {94906266ULL, 1ULL << 27, 1ULL << 31, 4294900000ULL}) {
    for (uint64_t k = r; k < r + 60000 && k <= 4294967295ULL; ++k) {
      ASSERT_EQ(isqrt64_constant_time(k * k), k);
      ASSERT_EQ(isqrt64_constant_time(k * k - 1), k - 1);
      if (k < 4294967295ULL) {
        ASSERT_EQ(isqrt64_constant_time(k * k + 2 * k), k);
      }
    }
  }
}

std::string digest(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& input) {
  uint8_t out[64];
  run_vm(rom.data(), static_cast<uint32_t>(rom.size()), input.data(),
         static_cast<uint32_t>(input.size()), out);
  return hex_of(out, 64);
}

TEST(RunVm, OnlyTheFirst96InputBytesCount) {
  auto rom = pattern(4096);
  auto input = pattern(200);
  std::vector<uint8_t> first96(input.begin(), input.begin() + 96);
  std::vector<uint8_t> first95(input.begin(), input.begin() + 95);
  EXPECT_EQ(digest(rom, input), digest(rom, first96));
  // Dropping the 96th byte must change the digest, which shows that the limit is not lower than
  // 96.
  EXPECT_NE(digest(rom, first95), digest(rom, first96));
}

TEST(RunVm, ShortRomWithoutPowerOfTwoLengthReadsOnlyLineZero) {
  auto rom = pattern(100);
  auto input = bytes_of("short rom");
  std::string base = digest(rom, input);

  auto tail_changed = rom;
  for (size_t i = 64; i < 100; ++i) tail_changed[i] ^= 0x5a;
  EXPECT_EQ(digest(tail_changed, input), base) << "bytes past line 0 must never be read";

  auto line0_changed = rom;
  // Byte 5 is in the line's first word, which reads 0, 8, 16 and so on return. The line
  // accumulator alone might not show the change, as an even number of reads of one line cancels
  // out.
  line0_changed[5] ^= 1;
  EXPECT_NE(digest(line0_changed, input), base) << "line 0 is read";
}

TEST(RunVm, DeterministicAndSensitiveToEveryInput) {
  auto rom = pattern(1 << 16);
  auto input = bytes_of("nonce-42");
  std::string base = digest(rom, input);
  // A second run must agree, so nothing may depend on leftover or uninitialised memory.
  EXPECT_EQ(digest(rom, input), base);
  auto other_input = input;
  other_input.back() ^= 1;
  EXPECT_NE(digest(rom, other_input), base);
  auto other_rom = rom;
  // A run makes at most 2 * 256 * 2 = 1024 reads at addresses that depend on the data, so a change
  // to a single line could go unread.
  for (size_t i = 0; i < other_rom.size(); i += 64) other_rom[i] ^= 0x80;  // a byte of every line
  EXPECT_NE(digest(other_rom, input), base);
}

}  // namespace
