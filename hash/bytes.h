// Explicit byte-order loads and stores: the hash gives the same digests on any host.
#pragma once
#include <stdint.h>

static inline uint64_t load64_le(const uint8_t* p) {
  return (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16 | (uint64_t)p[3] << 24 |
         (uint64_t)p[4] << 32 | (uint64_t)p[5] << 40 | (uint64_t)p[6] << 48 | (uint64_t)p[7] << 56;
}

static inline uint64_t load64_be(const uint8_t* p) {
  return (uint64_t)p[0] << 56 | (uint64_t)p[1] << 48 | (uint64_t)p[2] << 40 | (uint64_t)p[3] << 32 |
         (uint64_t)p[4] << 24 | (uint64_t)p[5] << 16 | (uint64_t)p[6] << 8 | (uint64_t)p[7];
}

static inline void store64_le(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

static inline void store64_be(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (56 - 8 * i));
}

static inline void store32_le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

static inline uint64_t rotl64(uint64_t x, unsigned n) {
  n &= 63;
  return n == 0 ? x : (x << n) | (x >> (64 - n));
}

static inline uint64_t rotr64(uint64_t x, unsigned n) {
  n &= 63;
  return n == 0 ? x : (x >> n) | (x << (64 - n));
}

// The module calls nothing outside itself but memory copy and fill; the builtins keep it so
// under a freestanding WebAssembly build as well.
#define KX_COPY(dst, src, n) __builtin_memcpy((dst), (src), (n))
#define KX_FILL(dst, v, n) __builtin_memset((dst), (v), (n))
