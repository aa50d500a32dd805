// expand: stretches a seed into out_len bytes by chaining BLAKE2b-512.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// out = V1[0..31] || V2[0..31] || ..., V1 = BLAKE2b-512(seed), V(k+1) = BLAKE2b-512(Vk),
// the last slice cut to what is missing. out_len 0 writes nothing.
void expand(const uint8_t* seed, uint32_t seed_len, uint8_t* out, uint32_t out_len);

#ifdef __cplusplus
}
#endif
