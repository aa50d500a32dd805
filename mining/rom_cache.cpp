/*
 * Turns a block's epoch and dataset cycle into a seed text, hashes that to a digest, and expands
 * the digest into a ROM kept under its hexadecimal key. The map and build_order must change
 * together under the cache's mutex, since eviction follows build_order.
 */
#include "mining/rom_cache.h"

#include <openssl/sha.h>

#include <stdexcept>

#include "hash/rom_pages.h"
#include "wallet/keys.h"

std::int64_t rom_epoch(std::int64_t block_index) { return block_index / 45; }

std::string rom_seed_text(std::int64_t block_index, std::int64_t dataset_cycle) {
  return "testnet:kordanx-rom:" + std::to_string(rom_epoch(block_index)) + ":" +
         std::to_string(dataset_cycle);
}

RomSeed rom_seed(const std::string& seed_text) {
  RomSeed seed;
  SHA256(reinterpret_cast<const unsigned char*>(seed_text.data()), seed_text.size(), seed.digest);
  seed.key = to_hex(seed.digest, sizeof seed.digest);
  return seed;
}

std::shared_ptr<std::uint8_t[]> allocate_rom_memory(std::uint32_t bytes) {
  std::uint8_t* memory = kordanx_allocate_rom_memory(bytes);
  if (!memory) {
    throw std::runtime_error("not enough memory for the " + std::to_string(bytes >> 20) +
                             " MiB mining ROM");
  }
  // The deleter travels with the pointer, so the last holder frees the memory the matching way,
  // even after eviction.
  return std::shared_ptr<std::uint8_t[]>(memory, kordanx_free_rom_memory);
}

Rom rom_for_seed(RomCache& cache, const std::string& seed_text) {
  RomSeed seed = rom_seed(seed_text);
  std::lock_guard<std::mutex> lock(cache.mutex);
  // A hit does not move the key in build_order, so age counts from the build, not the last use.
  if (auto found = cache.roms.find(seed.key); found != cache.roms.end()) return found->second;

  std::shared_ptr<std::uint8_t[]> rom = allocate_rom_memory(cache.rom_bytes);
  kordanx_build_rom(seed.digest, sizeof seed.digest, rom.get(), cache.rom_bytes);
  // Runs after the allocation, so a throw there leaves the cache unchanged. With capacity 3, a
  // fourth ROM evicts the first; with capacity 0 the newest is still stored.
  while (!cache.build_order.empty() && cache.build_order.size() >= cache.capacity) {
    cache.roms.erase(cache.build_order.front());
    cache.build_order.pop_front();
  }
  cache.build_order.push_back(seed.key);
  cache.roms.emplace(seed.key, rom);
  return rom;
}

RomCache& process_rom_cache() {
  // Initialisation of a local static is thread-safe, so the first callers may race here.
  static RomCache cache;
  return cache;
}
