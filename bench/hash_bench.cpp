// The hash's building blocks and whole hashes, single thread. BLAKE2b is compared with
// OpenSSL's in the same run on the ROM-building step: BLAKE2b-512 of the previous 64-byte value.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "hash/blake2b.h"
#include "hash/hash_paths.h"
#include "hash/kordanx.h"
#include "hash/rom_pages.h"

namespace {

void Blake2b512Chained_Ours(benchmark::State& state) {
  uint8_t value[64] = {1, 2, 3};
  for (auto _ : state) {
    uint8_t next[64];
    blake2b(value, 64, next);
    __builtin_memcpy(value, next, 64);
  }
  benchmark::DoNotOptimize(value);
}
BENCHMARK(Blake2b512Chained_Ours);

void Blake2b512Chained_OursWords(benchmark::State& state) {
  uint64_t value[8] = {1, 2, 3};
  for (auto _ : state) {
    uint64_t next[8];
    blake2b_chain_words(value, next);
    __builtin_memcpy(value, next, 64);
  }
  benchmark::DoNotOptimize(value);
}
BENCHMARK(Blake2b512Chained_OursWords);

void Blake2b512Chained_OpenSsl(benchmark::State& state) {
  uint8_t value[64] = {1, 2, 3};
  EVP_MD* md = EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    unsigned len = 0;
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, value, 64);
    EVP_DigestFinal_ex(ctx, value, &len);
  }
  benchmark::DoNotOptimize(value);
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
}
BENCHMARK(Blake2b512Chained_OpenSsl);

// The miner's ROM memory (huge pages where the system has them): on 4 KiB pages the random line
// reads miss the TLB and the hash figures would be lower than what the workers reach.
struct RomMemory {
  std::unique_ptr<uint8_t[], void (*)(uint8_t*)> bytes{
      kordanx_allocate_rom_memory(KORDANX_ROM_SIZE), kordanx_free_rom_memory};
  RomMemory() {
    if (!bytes) throw std::bad_alloc();
  }
};

struct Rom : RomMemory {
  Rom() {
    kordanx_build_rom(reinterpret_cast<const uint8_t*>("abc"), 3, bytes.get(), KORDANX_ROM_SIZE);
  }
};
const Rom& shared_rom() {
  static Rom rom;
  return rom;
}

void RomBuild32MiB(benchmark::State& state) {
  RomMemory rom;
  const uint8_t seed[32] = {7};
  for (auto _ : state) {
    kordanx_build_rom(seed, 32, rom.bytes.get(), KORDANX_ROM_SIZE);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(RomBuild32MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void KordanxHash(benchmark::State& state) {
  const uint8_t* rom = shared_rom().bytes.get();
  uint8_t input[32] = {};
  uint8_t out[64];
  uint64_t nonce = 0;
  for (auto _ : state) {
    __builtin_memcpy(input, &nonce, sizeof nonce);
    ++nonce;
    kordanx_hash(rom, KORDANX_ROM_SIZE, input, sizeof input, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(KordanxHash)->Unit(benchmark::kMicrosecond);

void KordanxHashPayload300(benchmark::State& state) {
  const uint8_t* rom = shared_rom().bytes.get();
  std::string text(290, 'p');
  uint8_t out[64];
  uint64_t nonce = 0;
  for (auto _ : state) {
    text.resize(290);
    text += std::to_string(nonce++);
    kordanx_hash_payload(reinterpret_cast<const uint8_t*>(text.data()),
                         static_cast<uint32_t>(text.size()), rom, KORDANX_ROM_SIZE, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(KordanxHashPayload300)->Unit(benchmark::kMicrosecond);

// One pass of a hash path: as many ~300-byte payloads as it has lanes. Items are payloads, so the
// rates of the paths compare directly.
void KordanxHashPayloadPath(benchmark::State& state, HashPath path) {
  const uint8_t* rom = shared_rom().bytes.get();
  std::vector<std::string> texts(path.lanes);
  std::vector<const uint8_t*> data(path.lanes);
  std::vector<uint32_t> lens(path.lanes);
  std::vector<uint8_t> out(64 * path.lanes);
  uint64_t nonce = 0;
  for (auto _ : state) {
    for (uint32_t l = 0; l < path.lanes; ++l) {
      texts[l] = std::string(290, 'p') + std::to_string(nonce++);
      data[l] = reinterpret_cast<const uint8_t*>(texts[l].data());
      lens[l] = static_cast<uint32_t>(texts[l].size());
    }
    hash_payloads_on(path, data.data(), lens.data(), path.lanes, rom, KORDANX_ROM_SIZE, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * path.lanes);
}

}  // namespace

int main(int argc, char** argv) {
  for (const HashPath& path : supported_hash_paths()) {
    benchmark::RegisterBenchmark((std::string("KordanxHashPayloadPath/") + path.name).c_str(),
                                 KordanxHashPayloadPath, path)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
