/*
 * Derives the job's seed text and fetches that seed's ROM through the cache.
 */
#include "devnet/epoch_rom.h"

Rom epoch_rom(RomCache& cache, std::int64_t index, std::int64_t dataset_cycle) {
  return rom_for_seed(cache, rom_seed_text(index, dataset_cycle));
}
