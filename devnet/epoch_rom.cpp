#include "devnet/epoch_rom.h"

#include "devnet/verify.h"
#include "hash/kordanx.h"

std::string rom_seed_text(std::int64_t index, std::int64_t dataset_cycle) {
    return "testnet:kordanx-rom:" + std::to_string(index / kEpochLength) + ":" + std::to_string(dataset_cycle);
}

std::shared_ptr<const Rom> epoch_rom(RomCache& cache, std::int64_t index, std::int64_t dataset_cycle) {
    std::string seed_text = rom_seed_text(index, dataset_cycle);
    std::lock_guard lock(cache.mutex);
    for (const auto& [key, rom] : cache.roms) {
        if (key == seed_text) return rom;
    }
    // Built under the lock: when an epoch begins, one share builds it and the others wait for it.
    auto seed = sha256(seed_text);
    auto rom = std::make_shared<Rom>(KORDANX_ROM_SIZE);
    kordanx_build_rom(seed.data(), static_cast<uint32_t>(seed.size()), rom->data(), KORDANX_ROM_SIZE);
    if (cache.roms.size() >= cache.capacity) cache.roms.pop_front();
    cache.roms.emplace_back(seed_text, rom);
    return rom;
}
