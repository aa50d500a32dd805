// With KORDAN_CPU=generic (set for this test by CTest) the batch entry point uses the portable
// lane kernel and still gives the digests of the one-at-a-time code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "hash/kordanx.h"

TEST(GenericSwitch, BatchFallsBackToThePortablePath) {
  ASSERT_STREQ(std::getenv("KORDAN_CPU"), "generic");
  EXPECT_STREQ(kordanx_hash_path_name(), "generic");
  EXPECT_EQ(kordanx_batch_lanes(), 8u);

  const uint32_t rom_len = 1 << 16;
  auto rom = std::make_unique<uint8_t[]>(rom_len);
  kordanx_build_rom(reinterpret_cast<const uint8_t*>("abc"), 3, rom.get(), rom_len);
  const std::string payloads[3] = {"", "abc", std::string(300, 'n')};
  const uint8_t* data[3];
  uint32_t lens[3];
  for (int i = 0; i < 3; ++i) {
    data[i] = reinterpret_cast<const uint8_t*>(payloads[i].data());
    lens[i] = static_cast<uint32_t>(payloads[i].size());
  }
  uint8_t batch[3 * 64];
  kordanx_hash_payload_batch(data, lens, 3, rom.get(), rom_len, batch);
  for (int i = 0; i < 3; ++i) {
    uint8_t one[64];
    kordanx_hash_payload(data[i], lens[i], rom.get(), rom_len, one);
    EXPECT_EQ(0, std::memcmp(one, batch + 64 * i, 64)) << i;
  }
}
