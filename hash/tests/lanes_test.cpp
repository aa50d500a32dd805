// Every multi-lane path must give, in every lane, exactly the digest of the one-at-a-time code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hash/blake2b.h"
#include "hash/hash_paths.h"
#include "hash/lanes.h"
#include "hash/kordanx.h"
#include "hex.h"

namespace {

// Fixture that sets two routes to a digest side by side: hash_on sends a batch through one chosen
// path, scalar hashes one payload alone. Both return hex text, so digests compare as strings and a
// failed check prints them readably. Both read the same ROM, so a difference can only come from
// the hashing.
class Lanes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Built once before the first test of the suite and shared by all of them; TearDownTestSuite
    // releases it after the last one.
    rom_ = std::make_unique<uint8_t[]>(KORDANX_ROM_SIZE);
    kordanx_build_rom(reinterpret_cast<const uint8_t*>("abc"), 3, rom_.get(), KORDANX_ROM_SIZE);
  }
  static void TearDownTestSuite() { rom_.reset(); }

  // Returns the digests in payload order, payload i taken from byte 64 * i of the output. The
  // number of payloads need not equal path.lanes: tests here pass from 1 to 2000. A rom_len below
  // KORDANX_ROM_SIZE uses the front part of the shared ROM, not a ROM built for that length.
  static std::vector<std::string> hash_on(const HashPath& path,
                                          const std::vector<std::string>& payloads,
                                          uint32_t rom_len = KORDANX_ROM_SIZE) {
    // These pointers borrow the strings' own storage, so payloads must stay unchanged until the
    // hash call returns.
    std::vector<const uint8_t*> data;
    std::vector<uint32_t> lens;
    for (const std::string& p : payloads) {
      data.push_back(reinterpret_cast<const uint8_t*>(p.data()));
      lens.push_back(static_cast<uint32_t>(p.size()));
    }
    std::vector<uint8_t> out(64 * payloads.size());
    hash_payloads_on(path, data.data(), lens.data(), static_cast<uint32_t>(payloads.size()),
                     rom_.get(), rom_len, out.data());
    std::vector<std::string> digests;
    for (size_t i = 0; i < payloads.size(); ++i) digests.push_back(hex_of(out.data() + 64 * i, 64));
    return digests;
  }

  static std::string scalar(const std::string& payload, uint32_t rom_len = KORDANX_ROM_SIZE) {
    uint8_t out[64];
    kordanx_hash_payload(reinterpret_cast<const uint8_t*>(payload.data()),
                         static_cast<uint32_t>(payload.size()), rom_.get(), rom_len, out);
    return hex_of(out, 64);
  }

  static std::unique_ptr<uint8_t[]> rom_;
};
std::unique_ptr<uint8_t[]> Lanes::rom_;

const char kAbcPayloadDigest[] =
    "c8588f5fd2b92698816c7285bb374d93cbfe2aba56c29fc818225360ef0183aedb79b1379e7422c2672b13d9630c53"
    "31fcc0655e0e3ee41e4"
    "53443daecba7dda";

TEST_F(Lanes, ThisMachineHasAFastPath) {
  // The build machines have AVX2; a run elsewhere still checks whatever is supported.
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this CPU";
  EXPECT_GT(supported_hash_paths().size(), 1u);
  // The portable path comes first in the list; the choice tests below likewise count on the
  // preferred path being last.
  EXPECT_STREQ(supported_hash_paths().front().name, "generic");
}

TEST_F(Lanes, KnownAnswerInEveryLanePosition) {
  for (const HashPath& path : supported_hash_paths()) {
    for (uint32_t position = 0; position < path.lanes; ++position) {
      std::vector<std::string> payloads;
      // The other lanes get texts that differ from each other, so a digest delivered to the wrong
      // lane cannot pass. With position 3, lanes 2 to 4 hold "other 2", "abc" and "other 4".
      for (uint32_t l = 0; l < path.lanes; ++l)
        payloads.push_back(l == position ? "abc" : "other " + std::to_string(l));
      std::vector<std::string> digests = hash_on(path, payloads);
      EXPECT_EQ(digests[position], kAbcPayloadDigest) << path.name << " lane " << position;
    }
  }
}

TEST_F(Lanes, RandomPayloadsOfMixedLengthsMatchTheScalarDigest) {
  // A fixed seed, so that a failing payload turns up again on the next run.
  std::mt19937_64 random(20261215);
  std::uniform_int_distribution<int> length(0, 400);
  std::vector<std::string> payloads;
  for (int i = 0; i < 2000; ++i) {
    std::string p(length(random), '\0');
    for (char& c : p) c = static_cast<char>(random());
    payloads.push_back(p);
  }
  std::vector<std::string> expected;
  // The reference does not depend on the path, so it is computed once, before the loop over paths.
  for (const std::string& p : payloads) expected.push_back(scalar(p));
  for (const HashPath& path : supported_hash_paths()) {
    std::vector<std::string> digests = hash_on(path, payloads);
    for (size_t i = 0; i < payloads.size(); ++i) {
      // ASSERT stops at the first mismatch; a broken path could otherwise report thousands.
      ASSERT_EQ(digests[i], expected[i])
          << path.name << " payload " << i << " of length " << payloads[i].size();
    }
  }
}

TEST_F(Lanes, ShortBatchesAndSmallRoms) {
  // Counts that leave spare lanes, and a ROM length that is not a power of two, where reads past
  // the end are redirected to line 0.
  const std::vector<std::string> payloads = {"",  "a", std::string(129, 'b'), "{\"nonce\":7}", "x",
                                             "y", "z"};
  for (uint32_t rom_len : {KORDANX_ROM_SIZE, 100u, 4096u + 64u}) {
    for (const HashPath& path : supported_hash_paths()) {
      for (size_t count = 1; count <= payloads.size(); ++count) {
        std::vector<std::string> batch(payloads.begin(),
                                       payloads.begin() + static_cast<long>(count));
        std::vector<std::string> digests = hash_on(path, batch, rom_len);
        for (size_t i = 0; i < count; ++i) {
          EXPECT_EQ(digests[i], scalar(batch[i], rom_len))
              << path.name << " rom " << rom_len << " count " << count;
        }
      }
    }
  }
}

TEST_F(Lanes, DigestsOfInputsWithDifferentBlockCountsInOneBatch) {
  // Lengths around the 128-byte block edges, so that lanes of one batch end after different
  // numbers of blocks (an empty input is one block); every rotation puts each length in every
  // lane position.
  const std::vector<uint32_t> lengths = {0, 1, 76, 127, 128, 129, 255, 256, 257, 388, 400, 96};
  // Lane l starts l bytes in and reads at most 400, so the extra kMaxLanes bytes keep the last
  // lane inside the string.
  std::string data(400 + kordanx_lanes::kMaxLanes, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
  for (const HashPath& path : supported_hash_paths()) {
    // The output length is part of BLAKE2b's starting state, so a 32-byte digest is not the front
    // of the 64-byte one. The reference below must therefore be initialised with the same out_len.
    for (uint32_t out_len : {1u, 32u, 64u}) {
      for (size_t rotation = 0; rotation < lengths.size(); ++rotation) {
        const uint8_t* inputs[kordanx_lanes::kMaxLanes];
        uint32_t lens[kordanx_lanes::kMaxLanes];
        uint8_t digests[kordanx_lanes::kMaxLanes][64];
        uint8_t* out[kordanx_lanes::kMaxLanes];
        for (uint32_t l = 0; l < path.lanes; ++l) {
          // The index wraps: with twelve lengths, rotation 11 gives lane 1 entry (11 + 1) % 12 =
          // 0. A 16-lane kernel sees four of the lengths twice.
          lens[l] = lengths[(rotation + l) % lengths.size()];
          inputs[l] = bytes + l;  // a different message in every lane
          out[l] = digests[l];
        }
        path.kernel->digest(path.lanes, inputs, lens, out_len, out);
        for (uint32_t l = 0; l < path.lanes; ++l) {
          blake2b_state state;
          blake2b_init(&state, out_len);
          blake2b_update(&state, inputs[l], lens[l]);
          uint8_t expected[64];
          blake2b_final(&state, expected);
          // Only out_len bytes are compared, because the rest of both buffers is never set here.
          EXPECT_EQ(hex_of(digests[l], out_len), hex_of(expected, out_len))
              << path.name << " lane " << l << " length " << lens[l] << " out " << out_len;
        }
      }
    }
  }
}

// A kernel that computes one lane wrong, as a miscompiled or faulty-CPU kernel might.
const kordanx_lanes::ChainKernel* g_real_kernel = nullptr;
// The kernel's expand is a plain function pointer and carries no context, so the replacement below
// learns the real kernel and the lane to spoil from these globals.
uint32_t g_broken_lane = 0;

void expand_with_one_bad_lane(const uint64_t (*start)[8], bool start_is_seed, uint8_t* const* out,
                              uint32_t out_len) {
  g_real_kernel->expand(start, start_is_seed, out, out_len);
  // Flips one bit inside the requested output. For a 264-byte register file that is byte 132, in
  // register 16; for a 6144-byte program it is byte 3072, the opcode of instruction 128.
  out[g_broken_lane][out_len / 2] ^= 1;
}

TEST_F(Lanes, SelfTestOfAPathFailsWhenAnyLaneIsWrong) {
  // The nine bytes not listed are zero, and they are hashed too, since the length passed is sizeof
  // input.
  const uint8_t input[16] = {'n', 'o', 'n', 'c', 'e', '-', '0'};
  uint8_t expected[64];
  kordanx_hash(rom_.get(), KORDANX_ROM_SIZE, input, sizeof input, expected);

  // The unmodified kernels must pass first; otherwise the failures expected below would prove
  // nothing.
  for (const HashPath& path : supported_hash_paths()) {
    EXPECT_TRUE(
        lanes_give_known_answer(path, rom_.get(), KORDANX_ROM_SIZE, input, sizeof input, expected))
        << path.name;
  }
  for (const HashPath& path : supported_hash_paths()) {
    g_real_kernel = path.kernel;
    // A copy, so the shared kernel stays intact and everything but expand remains real.
    // faulty_path points at this local, which has to outlive the checks in the inner loop.
    kordanx_lanes::ChainKernel faulty = *path.kernel;
    faulty.expand = expand_with_one_bad_lane;
    const HashPath faulty_path{path.name, path.lanes, &faulty};
    // The loop counter is the global itself, so each check runs with a different lane spoiled.
    for (g_broken_lane = 0; g_broken_lane < path.lanes; ++g_broken_lane) {
      EXPECT_FALSE(lanes_give_known_answer(faulty_path, rom_.get(), KORDANX_ROM_SIZE, input,
                                           sizeof input, expected))
          << path.name << " lane " << g_broken_lane;
    }
  }
}

TEST(HashPathChoice, SettingPicksThePath) {
  const std::vector<HashPath> supported = supported_hash_paths();
  EXPECT_STREQ(choose_hash_path("generic").name, "generic");
  EXPECT_EQ(choose_hash_path("generic").kernel, &kordanx_lanes::kPortableLanes);
  EXPECT_EQ(choose_hash_path("generic").lanes, 8u);
  // No setting, an empty one and an unknown one all fall back to the last supported path.
  EXPECT_STREQ(choose_hash_path(nullptr).name, supported.back().name);
  EXPECT_STREQ(choose_hash_path("").name, supported.back().name);
  EXPECT_STREQ(choose_hash_path("no-such-cpu").name, supported.back().name);
  // choose_hash_path accepts an unknown name silently, so this is how a caller can tell a mistyped
  // setting from a valid one.
  EXPECT_FALSE(is_known_hash_path_setting("no-such-cpu"));
  for (const HashPath& path : supported) {
    EXPECT_TRUE(is_known_hash_path_setting(path.name));
    EXPECT_STREQ(choose_hash_path(path.name).name, path.name);
  }
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_STREQ(choose_hash_path("avx2").name, "avx2x8");
  }
  if (__builtin_cpu_supports("avx512f")) {
    EXPECT_STREQ(choose_hash_path("avx512").name, "avx512x16");
  }
  if (!__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")) {
    EXPECT_STREQ(choose_hash_path("avx512x8").name, "avx2x8");  // the best below what was asked
  }
}

}  // namespace
