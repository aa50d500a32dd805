// run_vm: the register machine at the heart of KordanX.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the 64-byte digest of input (only its first 96 bytes count) over rom to out.
// Requires 64 <= rom_len <= 2^31; input_len may be 0.
void run_vm(const uint8_t* rom, uint32_t rom_len, const uint8_t* input, uint32_t input_len,
            uint8_t out[64]);

#ifdef __cplusplus
}
#endif
