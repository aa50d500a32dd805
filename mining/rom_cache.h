// The 32 MiB KordanX ROMs the workers hash over: which seed a job's ROM grows from, and a
// process-wide cache that builds each ROM once for every worker of every run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hash/kordanx.h"

// Blocks of one epoch share a ROM: index / 45, rounded toward zero (so index -1 is epoch 0).
std::int64_t rom_epoch(std::int64_t block_index);

// "testnet:kordanx-rom:<epoch>:<dataset_cycle>", e.g. index 100, cycle 1 ->
// "testnet:kordanx-rom:2:1".
std::string rom_seed_text(std::int64_t block_index, std::int64_t dataset_cycle);

// SHA-256 of the seed text's bytes: the ROM is expanded from these 32 bytes.
struct RomSeed {
  std::uint8_t digest[32];
  std::string key;  // the digest in lower-case hexadecimal, the cache key
};
RomSeed rom_seed(const std::string& seed_text);

// A built ROM. Holders share it: the cache dropping its hold never pulls a ROM out from under a
// worker still hashing with it.
using Rom = std::shared_ptr<const std::uint8_t[]>;

// Memory for a ROM of `bytes` bytes, not initialised: 2 MiB-aligned and, where the system offers
// it, backed by huge pages (fewer TLB misses on the hash's random line reads, fewer page faults
// while building); otherwise ordinary pages. Throws std::runtime_error when the memory cannot be
// had.
std::shared_ptr<std::uint8_t[]> allocate_rom_memory(std::uint32_t bytes);

// Keeps the most recently built ROMs (three by default), oldest first out. Tests may shrink
// `rom_bytes` (at least 64) to exercise eviction without building 32 MiB each time.
struct RomCache {
  std::size_t capacity = 3;
  std::uint32_t rom_bytes = KORDANX_ROM_SIZE;

  // Initialised empty here, so that a cache made with designated initializers names only what
  // it sets.
  std::mutex mutex{};
  std::map<std::string, Rom> roms{};
  std::deque<std::string> build_order{};  // keys, oldest first
};

// The ROM for `seed_text`, built and stored when missing. The build happens under the cache's
// lock, so when a new epoch starts one worker builds and the others wait for it. Throws
// std::runtime_error when the buffer cannot be had.
Rom rom_for_seed(RomCache& cache, const std::string& seed_text);

// The cache every mining run of this process shares; never cleared.
RomCache& process_rom_cache();
