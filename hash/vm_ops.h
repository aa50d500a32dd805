// The arithmetic of the register machine: one function per operation code.
#pragma once
#include <stdint.h>

#include "bytes.h"

static inline uint64_t mulhi64_portable(uint64_t a, uint64_t b) {
  uint64_t a_lo = a & 0xffffffffULL, a_hi = a >> 32;
  uint64_t b_lo = b & 0xffffffffULL, b_hi = b >> 32;
  uint64_t lo_lo = a_lo * b_lo;
  uint64_t hi_lo = a_hi * b_lo;
  uint64_t lo_hi = a_lo * b_hi;
  uint64_t hi_hi = a_hi * b_hi;
  uint64_t cross = (lo_lo >> 32) + (hi_lo & 0xffffffffULL) + lo_hi;
  return hi_hi + (hi_lo >> 32) + (cross >> 32);
}

static inline uint64_t mulhi64(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(__wasm__)
  return (uint64_t)(((unsigned __int128)a * b) >> 64);
#else
  return mulhi64_portable(a, b);  // no 128-bit helper routines in the freestanding build
#endif
}

// floor(sqrt(a)), exact for every 64-bit a (digit by digit, no floating point): slow and plain,
// the reference the branch-free version below is tested against.
static inline uint64_t isqrt64(uint64_t a) {
  uint64_t result = 0;
  uint64_t bit = 1ULL << 62;
  while (bit > a) bit >>= 2;
  while (bit != 0) {
    if (a >= result + bit) {
      a -= result + bit;
      result = (result >> 1) + bit;
    } else {
      result >>= 1;
    }
    bit >>= 2;
  }
  return result;
}

// floor(sqrt(a)), exact for every 64-bit a, without a branch on a. The double's root is within
// 2^-20 of the exact one (the conversion and the root each round by at most 2^-53 relative, and
// the root is below 2^32), so its integer part is off by at most one either way: one correction
// each way makes it exact. a near 2^64 converts to 2^64, whose root 2^32 is brought back first.
static inline uint64_t isqrt64_constant_time(uint64_t a) {
  uint64_t r = (uint64_t)__builtin_sqrt((double)a);
  r -= r >> 32;
  r -= (uint64_t)(r * r > a);
  r += (uint64_t)(r < 0xffffffffULL && (r + 1) * (r + 1) <= a);
  return r;
}

static inline uint64_t vm_mix(uint64_t a, uint64_t b) {
  uint64_t s = a + b;
  uint64_t x = rotl64(s ^ 0xbf58476d1ce4e5b9ULL, 32);
  uint64_t y = x + 0x9e3779b97f4a7c15ULL;
  uint64_t z = rotr64(b ^ y, 24);
  uint64_t s2 = s + z;
  uint64_t w = rotr64(x ^ s2, 16) + y;
  return rotl64(w ^ z, 1) ^ s2;
}

// Result of operation code (opcode & 15) on A and B.
static inline uint64_t vm_operation(uint32_t opcode, uint64_t a, uint64_t b) {
  switch (opcode & 15) {
    case 0:
      return a + b;
    case 1:
      return a - b;
    case 2:
      return a * b;
    case 3:
      return mulhi64(a, b);
    case 4:
      return b == 0 ? a ^ 0xdeadbeefcafebabeULL : a / b;
    case 5:
      return b == 0 ? a ^ 0xbaadf00dULL : a % b;
    case 6:
      return isqrt64_constant_time(a) ^ b;
    case 7:
      return rotl64(a, (unsigned)(b & 63));
    case 8:
      return rotr64(a, (unsigned)(b & 63));
    case 9:
      return a ^ b;
    case 10:
      return a & b;
    case 11:
      return a | b;
    case 12:
      return ~(a ^ b);
    default:
      return vm_mix(a, b);
  }
}
