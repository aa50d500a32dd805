// The KordanX ROM of a job's epoch: the miner's own seed rule and ROM cache, so the node and
// the miner can never disagree on which ROM a job is hashed over.
#pragma once
#include <cstdint>

#include "mining/rom_cache.h"

// The ROM for the job with this index and dataset cycle; built (about a quarter of a second) when
// it is not cached. Safe from any thread; a ROM handed out stays valid after the cache drops it.
Rom epoch_rom(RomCache& cache, std::int64_t index, std::int64_t dataset_cycle);
