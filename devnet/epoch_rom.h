// The KordanX ROM of a job's epoch, built once and kept for the next shares.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using Rom = std::vector<std::uint8_t>;

// Blocks per epoch: jobs with index 0..44 share epoch 0.
inline constexpr std::int64_t kEpochLength = 45;

// "testnet:kordanx-rom:" epoch ":" dataset_cycle; the ROM seed is its SHA-256 digest.
std::string rom_seed_text(std::int64_t index, std::int64_t dataset_cycle);

struct RomCache {
    std::mutex mutex;
    std::deque<std::pair<std::string, std::shared_ptr<const Rom>>> roms;  // oldest first
    std::size_t capacity = 2;  // this epoch and the one before, for shares that arrive just after a change
};

// The ROM for the job with this index and dataset cycle; builds it (about a quarter of a second) when
// it is not cached. Safe from any thread; a ROM handed out stays valid after the cache drops it.
std::shared_ptr<const Rom> epoch_rom(RomCache& cache, std::int64_t index, std::int64_t dataset_cycle);
