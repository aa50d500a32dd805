// The expansion chain's BLAKE2b-512 step, transposed: word i of the chain value of lane j sits
// in lane j of vector i, so one vector instruction advances every lane. Included by exactly
// one source file per instruction set, after it defines its vector type V:
//   V::T, V::kLanes, V::add, V::xor_, V::ror32, V::ror24, V::ror16, V::ror63, V::set1,
//   V::load (kLanes 64-bit words), V::store.
// G groups of V::kLanes lanes are interleaved in one instruction stream, so that while one
// group waits on a result the other computes.
#pragma once
#include <stdint.h>

namespace {

constexpr uint64_t kLaneIv[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

constexpr uint8_t kLaneSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

#define KX_LANES_INLINE static inline __attribute__((always_inline))

// Adds message word S of every group, or nothing for S >= 8: a chain step's message is the
// 64-byte value followed by zeros.
template <class V, int G, int S>
KX_LANES_INLINE void add_message(typename V::T (&v)[G][16], int a, const typename V::T (&m)[G][8]) {
  if constexpr (S < 8) {
    for (int g = 0; g < G; ++g) v[g][a] = V::add(v[g][a], m[g][S]);
  }
}

template <class V, int G, int R, int I, int A, int B, int C, int D>
KX_LANES_INLINE void mix(typename V::T (&v)[G][16], const typename V::T (&m)[G][8]) {
  for (int g = 0; g < G; ++g) v[g][A] = V::add(v[g][A], v[g][B]);
  add_message<V, G, kLaneSigma[R][2 * I]>(v, A, m);
  for (int g = 0; g < G; ++g) v[g][D] = V::ror32(V::xor_(v[g][D], v[g][A]));
  for (int g = 0; g < G; ++g) v[g][C] = V::add(v[g][C], v[g][D]);
  for (int g = 0; g < G; ++g) v[g][B] = V::ror24(V::xor_(v[g][B], v[g][C]));
  for (int g = 0; g < G; ++g) v[g][A] = V::add(v[g][A], v[g][B]);
  add_message<V, G, kLaneSigma[R][2 * I + 1]>(v, A, m);
  for (int g = 0; g < G; ++g) v[g][D] = V::ror16(V::xor_(v[g][D], v[g][A]));
  for (int g = 0; g < G; ++g) v[g][C] = V::add(v[g][C], v[g][D]);
  for (int g = 0; g < G; ++g) v[g][B] = V::ror63(V::xor_(v[g][B], v[g][C]));
}

template <class V, int G, int R>
KX_LANES_INLINE void round(typename V::T (&v)[G][16], const typename V::T (&m)[G][8]) {
  mix<V, G, R, 0, 0, 4, 8, 12>(v, m);
  mix<V, G, R, 1, 1, 5, 9, 13>(v, m);
  mix<V, G, R, 2, 2, 6, 10, 14>(v, m);
  mix<V, G, R, 3, 3, 7, 11, 15>(v, m);
  mix<V, G, R, 4, 0, 5, 10, 15>(v, m);
  mix<V, G, R, 5, 1, 6, 11, 12>(v, m);
  mix<V, G, R, 6, 2, 7, 8, 13>(v, m);
  mix<V, G, R, 7, 3, 4, 9, 14>(v, m);
}

// value = BLAKE2b-512(value) in every lane: one block, 64 message bytes, last block.
template <class V, int G>
KX_LANES_INLINE void chain_step(typename V::T (&value)[G][8]) {
  // Parameter block of an unkeyed 64-byte digest: h0 = IV0 ^ 0x01010040. The counter is 64
  // and the block is the last one, so the initial working vector is the same every time.
  constexpr uint64_t h0 = kLaneIv[0] ^ 0x01010040ULL;
  typename V::T v[G][16];
  for (int g = 0; g < G; ++g) {
    v[g][0] = V::set1(h0);
    for (int i = 1; i < 8; ++i) v[g][i] = V::set1(kLaneIv[i]);
    for (int i = 0; i < 8; ++i) v[g][8 + i] = V::set1(kLaneIv[i]);
    v[g][12] = V::set1(kLaneIv[4] ^ 64);
    v[g][14] = V::set1(~kLaneIv[6]);
  }
  round<V, G, 0>(v, value);
  round<V, G, 1>(v, value);
  round<V, G, 2>(v, value);
  round<V, G, 3>(v, value);
  round<V, G, 4>(v, value);
  round<V, G, 5>(v, value);
  round<V, G, 6>(v, value);
  round<V, G, 7>(v, value);
  round<V, G, 8>(v, value);
  round<V, G, 9>(v, value);
  round<V, G, 10>(v, value);
  round<V, G, 11>(v, value);
  for (int g = 0; g < G; ++g) {
    value[g][0] = V::xor_(V::set1(h0), V::xor_(v[g][0], v[g][8]));
    for (int i = 1; i < 8; ++i)
      value[g][i] = V::xor_(V::set1(kLaneIv[i]), V::xor_(v[g][i], v[g][8 + i]));
  }
}

// The kernel's expand (see ChainKernel in lanes.h) for G * V::kLanes lanes. The host is
// little-endian (x86-64), so a word's memory image is its little-endian byte string.
template <class V, int G>
void expand_lanes(const uint64_t (*start)[8], bool start_is_seed, uint8_t* const* out,
                  uint32_t out_len) {
  constexpr int L = V::kLanes;
  if (out_len == 0) return;
  typename V::T value[G][8];
  alignas(64) uint64_t column[L];
  for (int g = 0; g < G; ++g) {
    for (int w = 0; w < 8; ++w) {
      for (int j = 0; j < L; ++j) column[j] = start[g * L + j][w];
      value[g][w] = V::load(column);
    }
  }
  if (start_is_seed) chain_step<V, G>(value);

  alignas(64) uint64_t half[4][L];
  uint32_t written = 0;
  for (;;) {
    const uint32_t take = out_len - written < 32 ? out_len - written : 32;
    for (int g = 0; g < G; ++g) {
      for (int w = 0; w < 4; ++w) V::store(half[w], value[g][w]);
      for (int j = 0; j < L; ++j) {
        uint8_t* dst = out[g * L + j] + written;
        if (take == 32) {
          for (int w = 0; w < 4; ++w) __builtin_memcpy(dst + 8 * w, &half[w][j], 8);
        } else {
          uint64_t words[4] = {half[0][j], half[1][j], half[2][j], half[3][j]};
          __builtin_memcpy(dst, words, take);
        }
      }
    }
    written += take;
    if (written == out_len) return;
    chain_step<V, G>(value);
  }
}

}  // namespace
