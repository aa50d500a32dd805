#include "mining/rom_cache.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace {

TEST(RomSeedText, EpochsAndCycles) {
  struct Case {
    std::int64_t index;
    std::int64_t cycle;
    const char* text;
  } cases[] = {
      {0, 1, "testnet:kordanx-rom:0:1"},
      {44, 1, "testnet:kordanx-rom:0:1"},
      {45, 1, "testnet:kordanx-rom:1:1"},
      {100, 1, "testnet:kordanx-rom:2:1"},
      {-1, 1, "testnet:kordanx-rom:0:1"},
      {-45, 1, "testnet:kordanx-rom:-1:1"},
      {-46, 1, "testnet:kordanx-rom:-1:1"},
      {44, 2, "testnet:kordanx-rom:0:2"},
      {0, -3, "testnet:kordanx-rom:0:-3"},
      {0, 0, "testnet:kordanx-rom:0:0"},
      {INT64_MIN, 1, "testnet:kordanx-rom:-204963823041217240:1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rom_seed_text(c.index, c.cycle), c.text) << c.index << "/" << c.cycle;
}

TEST(RomSeed, KeyIsSha256OfTheSeedText) {
  // Digests from `openssl dgst -sha256`.
  EXPECT_EQ(rom_seed("testnet:kordanx-rom:2:1").key,
            "4f08910b4b820cce71a969bbe4cb7136bfc2ba21b5b1521f3351be7a1b7b6f64");
  RomSeed zero = rom_seed("testnet:kordanx-rom:0:1");
  EXPECT_EQ(zero.key, "6b7a5a5bb0ab9fa71c98f01ced4919e230c2cf36f4058373ca6d4aa082d0cf80");
  EXPECT_EQ(zero.digest[0], 0x6b);
  EXPECT_EQ(zero.digest[31], 0x80);
}

// Small ROMs keep these tests quick; the expansion is the same at any length.
constexpr std::uint32_t kSmallRom = 4096;

std::vector<std::uint8_t> expected_rom(const std::string& seed_text, std::uint32_t bytes) {
  RomSeed seed = rom_seed(seed_text);
  std::vector<std::uint8_t> rom(bytes);
  kordanx_build_rom(seed.digest, 32, rom.data(), bytes);
  return rom;
}

bool rom_equals(const Rom& rom, const std::vector<std::uint8_t>& expected) {
  return std::memcmp(rom.get(), expected.data(), expected.size()) == 0;
}

TEST(RomCache, BuildsFromTheSeedDigestAndHandsOutOneCopy) {
  RomCache cache;
  cache.rom_bytes = kSmallRom;
  Rom first = rom_for_seed(cache, "testnet:kordanx-rom:0:1");
  Rom again = rom_for_seed(cache, "testnet:kordanx-rom:0:1");
  EXPECT_EQ(first.get(), again.get());
  EXPECT_TRUE(rom_equals(first, expected_rom("testnet:kordanx-rom:0:1", kSmallRom)));
  EXPECT_EQ(cache.build_order.size(), 1u);
}

TEST(RomCache, FourthSeedEvictsTheOldestAndAskingAgainRebuildsIt) {
  RomCache cache;
  cache.rom_bytes = kSmallRom;
  Rom a = rom_for_seed(cache, "s:a");
  Rom b = rom_for_seed(cache, "s:b");
  Rom c = rom_for_seed(cache, "s:c");
  ASSERT_EQ(cache.roms.size(), 3u);

  Rom d = rom_for_seed(cache, "s:d");
  EXPECT_EQ(cache.roms.size(), 3u);
  EXPECT_EQ(cache.roms.count(rom_seed("s:a").key), 0u);
  EXPECT_EQ(cache.build_order.front(), rom_seed("s:b").key);
  EXPECT_EQ(rom_for_seed(cache, "s:c").get(), c.get());  // a hit does not reorder or rebuild

  // "a" comes back as a new build, which pushes out "b", now the oldest.
  Rom a2 = rom_for_seed(cache, "s:a");
  EXPECT_NE(a2.get(), a.get());
  EXPECT_TRUE(rom_equals(a2, expected_rom("s:a", kSmallRom)));
  EXPECT_EQ(cache.roms.count(rom_seed("s:b").key), 0u);
  EXPECT_EQ(cache.build_order.back(), rom_seed("s:a").key);
}

TEST(RomCache, RomInUseOutlivesItsEviction) {
  RomCache cache;
  cache.rom_bytes = kSmallRom;
  Rom held = rom_for_seed(cache, "epoch:old");
  for (const char* seed : {"epoch:1", "epoch:2", "epoch:3", "epoch:4"}) rom_for_seed(cache, seed);
  ASSERT_EQ(cache.roms.count(rom_seed("epoch:old").key), 0u);
  ASSERT_EQ(held.use_count(), 1);  // only the worker's hold is left
  // Still the whole, intact ROM (a sanitizer build would also catch any use after free).
  EXPECT_TRUE(rom_equals(held, expected_rom("epoch:old", kSmallRom)));
}

TEST(RomCache, ConcurrentWorkersShareOneBuild) {
  RomCache cache;
  cache.rom_bytes = 1 << 20;
  std::vector<Rom> got(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { got[i] = rom_for_seed(cache, "shared"); });
  for (auto& t : threads) t.join();
  for (const Rom& rom : got) EXPECT_EQ(rom.get(), got[0].get());
  EXPECT_EQ(cache.build_order.size(), 1u);
}

TEST(RomCache, FullSizeRomOfTheProcessCache) {
  RomCache& cache = process_rom_cache();
  EXPECT_EQ(cache.rom_bytes, KORDANX_ROM_SIZE);
  EXPECT_EQ(cache.capacity, 3u);
  Rom rom = rom_for_seed(cache, rom_seed_text(100, 1));
  // The first bytes of the expansion, against a separate build of the same seed.
  std::vector<std::uint8_t> expected = expected_rom("testnet:kordanx-rom:2:1", KORDANX_ROM_SIZE);
  EXPECT_EQ(std::memcmp(rom.get(), expected.data(), KORDANX_ROM_SIZE), 0);
}

// The smaps block of the mapping that contains `address`.
std::string smaps_of(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto where = reinterpret_cast<std::uintptr_t>(address);
  std::string line, block;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long from = 0, to = 0;
    if (line.find('-') != std::string::npos &&
        std::sscanf(line.c_str(), "%llx-%llx", &from, &to) == 2 &&
        line.find(':') > line.find(' ')) {
      if (inside) break;
      inside = where >= from && where < to;
    }
    if (inside) block += line + "\n";
  }
  return block;
}

TEST(RomMemory, HugePageAlignedAndOfferedToTheKernelForHugePages) {
  std::shared_ptr<std::uint8_t[]> rom = allocate_rom_memory(KORDANX_ROM_SIZE);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rom.get()) % (2u << 20), 0u);
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(setting, modes);
  if (modes.find("[never]") != std::string::npos || modes.empty()) {
    GTEST_SKIP() << "transparent huge pages are off here: " << modes;
  }
  // Whether the kernel finds free huge pages is its business; that the range may have them is ours.
  const std::string block = smaps_of(rom.get());
  const std::size_t at = block.find("THPeligible:");
  ASSERT_NE(at, std::string::npos) << block;
  EXPECT_EQ(std::atoi(block.c_str() + at + 12), 1) << block;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Address space of the process right now, in bytes (VmSize).
std::uint64_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Sanitizer runtimes reserve address space of their own and abort on a failed allocation, so
// this runs in plain builds only.
TEST(RomCacheDeathTest, AllocationFailureIsAnErrorForTheUser) {
  EXPECT_EXIT(
      {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = address_space_in_use() + (8u << 20);
        setrlimit(RLIMIT_AS, &limit);
        RomCache cache;
        try {
          rom_for_seed(cache, "no room");
        } catch (const std::runtime_error& e) {
          std::fprintf(stderr, "%s\n", e.what());
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "not enough memory for the 32 MiB mining ROM");
}
#endif

}  // namespace
