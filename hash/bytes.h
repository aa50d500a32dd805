// Explicit byte-order loads and stores: the hash gives the same digests on any host.
#pragma once
#include <stdint.h>

// On a little-endian host (x86-64, WebAssembly, most ARM) a little-endian word is a plain copy
// and a big-endian one a byte swap: the compiler does not always merge the byte loops itself.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KX_LITTLE_ENDIAN_HOST 1
#else
#define KX_LITTLE_ENDIAN_HOST 0
#endif

static inline uint64_t load64_le(const uint8_t* p) {
#if KX_LITTLE_ENDIAN_HOST
  uint64_t w;
  __builtin_memcpy(&w, p, 8);
  return w;
#else
  return (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16 | (uint64_t)p[3] << 24 |
         (uint64_t)p[4] << 32 | (uint64_t)p[5] << 40 | (uint64_t)p[6] << 48 | (uint64_t)p[7] << 56;
#endif
}

static inline uint64_t load64_be(const uint8_t* p) {
#if KX_LITTLE_ENDIAN_HOST
  return __builtin_bswap64(load64_le(p));
#else
  return (uint64_t)p[0] << 56 | (uint64_t)p[1] << 48 | (uint64_t)p[2] << 40 | (uint64_t)p[3] << 32 |
         (uint64_t)p[4] << 24 | (uint64_t)p[5] << 16 | (uint64_t)p[6] << 8 | (uint64_t)p[7];
#endif
}

static inline void store64_le(uint8_t* p, uint64_t v) {
#if KX_LITTLE_ENDIAN_HOST
  __builtin_memcpy(p, &v, 8);
#else
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
#endif
}

static inline void store64_be(uint8_t* p, uint64_t v) {
#if KX_LITTLE_ENDIAN_HOST
  store64_le(p, __builtin_bswap64(v));
#else
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (56 - 8 * i));
#endif
}

static inline void store32_le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// Without a branch for n = 0 (compilers make one rotate instruction of this form).
static inline uint64_t rotl64(uint64_t x, unsigned n) {
  return (x << (n & 63)) | (x >> ((0u - n) & 63));
}

static inline uint64_t rotr64(uint64_t x, unsigned n) {
  return (x >> (n & 63)) | (x << ((0u - n) & 63));
}

// The module calls nothing outside itself but memory copy and fill; the builtins keep it so
// under a freestanding WebAssembly build as well.
#define KX_COPY(dst, src, n) __builtin_memcpy((dst), (src), (n))
#define KX_FILL(dst, v, n) __builtin_memset((dst), (v), (n))
