#include "kordanx.h"

#include "blake2b.h"
#include "expand.h"
#include "rom_pages.h"
#include "vm.h"

#if !defined(__wasm__)
#include "hash_paths.h"
#endif

#define KX_EXPORT __attribute__((visibility("default")))

namespace {

alignas(64) uint8_t g_rom[KORDANX_ROM_SIZE];
alignas(64) uint8_t g_salt[KORDANX_SALT_SIZE];
alignas(64) uint8_t g_out[KORDANX_DIGEST_SIZE];
// The self-test's own ROM. Native builds place it on a 2 MiB boundary inside a slightly larger
// block so that it can have huge pages (the spare 2 MiB are never touched, so never resident).
#if defined(__wasm__)
alignas(64) uint8_t rom[KORDANX_ROM_SIZE];
#else
alignas(64) uint8_t rom_storage[KORDANX_ROM_SIZE + KORDANX_HUGE_PAGE_SIZE];
uint8_t* const rom =
    rom_storage + (KORDANX_HUGE_PAGE_SIZE - (uintptr_t)rom_storage % KORDANX_HUGE_PAGE_SIZE) %
                      KORDANX_HUGE_PAGE_SIZE;
#endif

const uint8_t kSelftestSeed[] = "lumora-kordan-epoch-seed-0001";
const uint32_t kSelftestSeedLen = sizeof kSelftestSeed - 1;  // 29 bytes, no terminating zero
const uint8_t kSelftestInput[16] = {'n', 'o', 'n', 'c', 'e', '-', '0'};

// KordanX of kSelftestInput over the ROM of kSelftestSeed.
const uint8_t expected[KORDANX_DIGEST_SIZE] = {
    0x2d, 0x8b, 0xa2, 0xf6, 0x6b, 0x8d, 0x92, 0x60, 0xc9, 0x0d, 0x24, 0x76, 0x6d, 0xd5, 0x16, 0x25,
    0xad, 0x2b, 0xfc, 0xe0, 0x5f, 0xfe, 0xb1, 0x74, 0x5d, 0x03, 0x30, 0xb7, 0xb3, 0xa5, 0x5f, 0xc1,
    0xa9, 0xa8, 0x88, 0x4d, 0xa5, 0x7d, 0x3c, 0x3e, 0x65, 0x05, 0xc8, 0x2e, 0x8d, 0x94, 0x61, 0x62,
    0x1a, 0xf7, 0x5b, 0x05, 0x9b, 0x5d, 0x60, 0xa4, 0xc3, 0x02, 0x92, 0x5b, 0xe8, 0x4a, 0x8b, 0x28,
};

}  // namespace

extern "C" {

KX_EXPORT void kordanx_build_rom(const uint8_t* seed, uint32_t seed_len, uint8_t* rom_out,
                                 uint32_t rom_len) {
  expand(seed, seed_len, rom_out, rom_len);
}

KX_EXPORT void kordanx_hash(const uint8_t* rom_in, uint32_t rom_len, const uint8_t* input,
                            uint32_t input_len, uint8_t* out) {
  run_vm(rom_in, rom_len, input, input_len, out);
}

KX_EXPORT void kordanx_hash_payload(const uint8_t* payload, uint32_t payload_len,
                                    const uint8_t* rom_in, uint32_t rom_len, uint8_t* out) {
  uint8_t digest[32];
  blake2b_256(payload, payload_len, digest);
  run_vm(rom_in, rom_len, digest, sizeof digest, out);
}

KX_EXPORT int32_t kordanx_selftest_against(const uint8_t* expected_digest) {
#if !defined(__wasm__)
  kordanx_advise_huge_pages(rom, KORDANX_ROM_SIZE);
#endif
  expand(kSelftestSeed, kSelftestSeedLen, rom, KORDANX_ROM_SIZE);
  uint8_t out[KORDANX_DIGEST_SIZE];
  run_vm(rom, KORDANX_ROM_SIZE, kSelftestInput, sizeof kSelftestInput, out);
  for (uint32_t i = 0; i < KORDANX_DIGEST_SIZE; ++i) {
    if (out[i] != expected_digest[i]) return 0;
  }
#if !defined(__wasm__)
  // The workers hash through the multi-lane kernel chosen for this CPU: it must give the same
  // answer in every lane.
  if (!lanes_give_known_answer(process_hash_path(), rom, KORDANX_ROM_SIZE, kSelftestInput,
                               sizeof kSelftestInput, expected_digest))
    return 0;
#endif
  return 1;
}

KX_EXPORT int32_t kordanx_selftest(void) { return kordanx_selftest_against(expected); }

KX_EXPORT uint8_t* get_rom_ptr(void) { return g_rom; }
KX_EXPORT uint8_t* get_salt_ptr(void) { return g_salt; }
KX_EXPORT uint8_t* get_out_ptr(void) { return g_out; }

KX_EXPORT void wasm_build_rom(uint32_t seed_len, uint32_t rom_len) {
  expand(g_salt, seed_len, g_rom, rom_len);
}

KX_EXPORT void wasm_hash(uint32_t rom_len, uint32_t input_len) {
  run_vm(g_rom, rom_len, g_salt, input_len, g_out);
}

KX_EXPORT void wasm_hash_payload(uint32_t payload_len, uint32_t rom_len) {
  kordanx_hash_payload(g_salt, payload_len, g_rom, rom_len, g_out);
}

}  // extern "C"
