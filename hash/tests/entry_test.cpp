/*
 * Runs the C entry points on full-size ROMs and compares their digests with fixed answers and with
 * each other. The fixture's tests share one ROM, which hashing takes as const, so their order
 * doesn't matter. The plain functions receive their buffers as arguments, while the wasm_
 * functions use module buffers that must be filled before a call and read before the next one
 * overwrites them.
 */
#include "hash/kordanx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hash/blake2b.h"
#include "hex.h"

namespace {

// One ROM built from "abc" for the whole suite; 32 MiB.
class KnownAnswers : public ::testing::Test {
 protected:
  // Runs once before the fixture's first test, so the costly ROM build isn't repeated for each of
  // them.
  static void SetUpTestSuite() {
    rom_ = std::make_unique<uint8_t[]>(KORDANX_ROM_SIZE);
    kordanx_build_rom(reinterpret_cast<const uint8_t*>("abc"), 3, rom_.get(), KORDANX_ROM_SIZE);
  }
  static void TearDownTestSuite() { rom_.reset(); }

  static std::string hash(const std::string& input) {
    uint8_t out[64];
    kordanx_hash(rom_.get(), KORDANX_ROM_SIZE, reinterpret_cast<const uint8_t*>(input.data()),
                 static_cast<uint32_t>(input.size()), out);
    return hex_of(out, 64);
  }
  static std::string hash_payload(const std::string& payload) {
    uint8_t out[64];
    kordanx_hash_payload(reinterpret_cast<const uint8_t*>(payload.data()),
                         static_cast<uint32_t>(payload.size()), rom_.get(), KORDANX_ROM_SIZE, out);
    return hex_of(out, 64);
  }

  static std::unique_ptr<uint8_t[]> rom_;
};
std::unique_ptr<uint8_t[]> KnownAnswers::rom_;

// The ROM opens with the first half of the seed's BLAKE2b-512 digest, so these eight bytes are the
// start of the digest of "abc".
TEST_F(KnownAnswers, RomStartsWithBlake2bOfSeed) {
  EXPECT_EQ(hex_of(rom_.get(), 8), "ba80a53f981c4d0d");
}

TEST_F(KnownAnswers, HashOfAbc) {
  EXPECT_EQ(hash("abc"),
            "adaede09041056a547c53d9656a59dcf75381467e654622eb56382887b3454488fe70c66f5add2eb076b84"
            "f2a0df3b132cc5d2"
            "501fb9947eee146562805ea5ae");
}

TEST_F(KnownAnswers, HashOfEmptyInput) {
  EXPECT_EQ(hash(""),
            "55b3b03879d5228f2b120ccfbd92bdf783836130e4226de4144e316217114b9752c04b8145b39dbd8b91ec"
            "4203729a894e6e6dce2f"
            "027fed46aa4b90d3e17eb1");
}

TEST_F(KnownAnswers, PayloadHashOfAbc) {
  EXPECT_EQ(hash_payload("abc"),
            "c8588f5fd2b92698816c7285bb374d93cbfe2aba56c29fc818225360ef0183aedb79b1379e7422c2672b13"
            "d9630c5331fcc0655e0e"
            "3ee41e453443daecba7dda");
}

TEST_F(KnownAnswers, PayloadHashIsHashOfItsBlake2b256) {
  for (std::string payload : {std::string(), std::string("{\"nonce\":1}"), std::string(300, 'x')}) {
    uint8_t d[32];
    blake2b_256(reinterpret_cast<const uint8_t*>(payload.data()),
                static_cast<uint32_t>(payload.size()), d);
    // The digest is raw bytes that may include zeros, so the string is built with an explicit
    // length of 32.
    EXPECT_EQ(hash_payload(payload), hash(std::string(reinterpret_cast<char*>(d), 32)))
        << payload.size();
  }
}

TEST_F(KnownAnswers, InputPast96BytesIsIgnored) {
  std::string input(150, 'q');
  EXPECT_EQ(hash(input), hash(input.substr(0, 96)));
}

TEST_F(KnownAnswers, WasmSetMatchesThePlainSet) {
  std::memcpy(get_salt_ptr(), "abc", 3);
  wasm_build_rom(3, KORDANX_ROM_SIZE);
  // Equal ROMs come first: if they differed, every digest comparison below would fail without
  // showing where the fault lies.
  ASSERT_EQ(0, std::memcmp(get_rom_ptr(), rom_.get(), KORDANX_ROM_SIZE));

  // The last input fills the whole salt buffer, KORDANX_SALT_SIZE bytes, the longest the wasm_
  // functions accept.
  for (std::string data : {std::string("abc"), std::string(), std::string(1024, '\x7f')}) {
    // This overwrites the seed, which is no longer needed once the ROM is built. For the empty
    // string nothing is copied, and the zero length alone makes the input empty.
    std::memcpy(get_salt_ptr(), data.data(), data.size());
    wasm_hash(KORDANX_ROM_SIZE, static_cast<uint32_t>(data.size()));
    EXPECT_EQ(hex_of(get_out_ptr(), 64), hash(data)) << data.size();
    // The data isn't copied again, so this call relies on wasm_hash leaving the salt buffer
    // unchanged.
    wasm_hash_payload(static_cast<uint32_t>(data.size()), KORDANX_ROM_SIZE);
    EXPECT_EQ(hex_of(get_out_ptr(), 64), hash_payload(data)) << data.size();
  }
}

TEST(Selftest, PassesWithTheBuiltInDigest) { EXPECT_EQ(kordanx_selftest(), 1); }

TEST(Selftest, FailsWhenAnyByteOfTheExpectedDigestDiffers) {
  // The digest the self-test should expect, computed here through the public entry points.
  auto rom = std::make_unique<uint8_t[]>(KORDANX_ROM_SIZE);
  const char* seed = "lumora-kordan-epoch-seed-0001";
  // The length 29 leaves out the string's terminating zero.
  kordanx_build_rom(reinterpret_cast<const uint8_t*>(seed), 29, rom.get(), KORDANX_ROM_SIZE);
  // Seven characters are given and the other nine bytes are zero; all 16 are hashed.
  uint8_t input[16] = {'n', 'o', 'n', 'c', 'e', '-', '0'};
  uint8_t digest[64];
  kordanx_hash(rom.get(), KORDANX_ROM_SIZE, input, 16, digest);

  // Passing with the unchanged digest shows that the failures below come from the altered byte
  // alone.
  EXPECT_EQ(kordanx_selftest_against(digest), 1);
  for (int i : {0, 31, 63}) {
    uint8_t changed[64];
    std::memcpy(changed, digest, 64);
    // Flipping the lowest bit changes the byte whatever its value, so the comparison must notice a
    // one-bit difference at the start, middle or end.
    changed[i] ^= 0x01;
    EXPECT_EQ(kordanx_selftest_against(changed), 0) << "byte " << i;
  }
}

}  // namespace
