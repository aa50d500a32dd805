// KordanX, the proof-of-work hash: plain C-linkage entry points with undecorated names so
// that any host (the miner, a WebAssembly runtime) can bind them by name.
//
// Lengths are byte counts. Preconditions nobody checks: 64 <= rom_len <= 2^31, and a ROM is
// hashed over with the rom_len it was built with. For the wasm_ set, seed, input and payload
// lengths are at most KORDANX_SALT_SIZE and rom_len at most KORDANX_ROM_SIZE.
#pragma once
#include <stdint.h>

#define KORDANX_ROM_SIZE 33554432u
#define KORDANX_SALT_SIZE 1024u
#define KORDANX_DIGEST_SIZE 64u

#ifdef __cplusplus
extern "C" {
#endif

// rom[0..rom_len) = expand(seed).
void kordanx_build_rom(const uint8_t* seed, uint32_t seed_len, uint8_t* rom, uint32_t rom_len);

// out[64] = digest of input over rom.
void kordanx_hash(const uint8_t* rom, uint32_t rom_len, const uint8_t* input, uint32_t input_len,
                  uint8_t* out);

// out[64] = kordanx_hash(rom, rom_len, BLAKE2b-256(payload), 32). Note the argument order.
void kordanx_hash_payload(const uint8_t* payload, uint32_t payload_len, const uint8_t* rom,
                          uint32_t rom_len, uint8_t* out);

// Several payloads at once: out + 64 * i = kordanx_hash_payload(payloads[i], payload_lens[i], rom,
// rom_len) for i < count. The payloads are hashed side by side, kordanx_batch_lanes() at a time:
// with AVX2 or AVX-512 kernels where the CPU has them, else with portable code; KORDAN_CPU=generic
// (read once, at the first call) keeps to the portable code. Safe on any number of threads at
// once, like kordanx_hash_payload.
void kordanx_hash_payload_batch(const uint8_t* const* payloads, const uint32_t* payload_lens,
                                uint32_t count, const uint8_t* rom, uint32_t rom_len, uint8_t* out);

// How many payloads kordanx_hash_payload_batch hashes in one pass on this CPU (4, 8 or 16),
// and the name of the path it uses ("generic", "avx2x4", "avx2x8", "avx512x8", "avx512x16").
uint32_t kordanx_batch_lanes(void);
const char* kordanx_hash_path_name(void);

// 1 when the known-answer test passes, 0 when it fails: one-at-a-time, and (native builds) in
// every lane of the multi-lane path kordanx_hash_payload_batch uses on this CPU. Builds its own
// 32 MiB ROM; not reentrant.
int32_t kordanx_selftest(void);

// The known-answer test compared against a given 64-byte digest instead of the built-in one.
int32_t kordanx_selftest_against(const uint8_t* expected_digest);

// Module buffers of the WebAssembly entry points.
uint8_t* get_rom_ptr(void);   // KORDANX_ROM_SIZE bytes
uint8_t* get_salt_ptr(void);  // KORDANX_SALT_SIZE bytes
uint8_t* get_out_ptr(void);   // KORDANX_DIGEST_SIZE bytes

void wasm_build_rom(uint32_t seed_len, uint32_t rom_len);        // seed in the salt buffer
void wasm_hash(uint32_t rom_len, uint32_t input_len);            // input in the salt buffer
void wasm_hash_payload(uint32_t payload_len, uint32_t rom_len);  // payload in the salt buffer

#ifdef __cplusplus
}
#endif
