// BLAKE2b transposed: word i of the state of lane j sits in lane j of vector i, so one vector
// instruction advances every lane. Used for the expansion chain's step and for whole digests of
// inputs whose lengths differ from lane to lane. Included by exactly one source file per
// instruction set, after it defines its vector type V:
//   V::T, V::kLanes, V::add, V::xor_, V::and_, V::ror32, V::ror24, V::ror16, V::ror63, V::set1,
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

// Adds message word S of every group, or nothing for S >= M: a chain step's message is the
// 64-byte value followed by zeros (M = 8), a digest's block has all 16 words.
template <class V, int G, int M, int S>
KX_LANES_INLINE void add_message(typename V::T (&v)[G][16], int a, const typename V::T (&m)[G][M]) {
  if constexpr (S < M) {
    for (int g = 0; g < G; ++g) v[g][a] = V::add(v[g][a], m[g][S]);
  }
}

template <class V, int G, int M, int R, int I, int A, int B, int C, int D>
KX_LANES_INLINE void mix(typename V::T (&v)[G][16], const typename V::T (&m)[G][M]) {
  for (int g = 0; g < G; ++g) v[g][A] = V::add(v[g][A], v[g][B]);
  add_message<V, G, M, kLaneSigma[R][2 * I]>(v, A, m);
  for (int g = 0; g < G; ++g) v[g][D] = V::ror32(V::xor_(v[g][D], v[g][A]));
  for (int g = 0; g < G; ++g) v[g][C] = V::add(v[g][C], v[g][D]);
  for (int g = 0; g < G; ++g) v[g][B] = V::ror24(V::xor_(v[g][B], v[g][C]));
  for (int g = 0; g < G; ++g) v[g][A] = V::add(v[g][A], v[g][B]);
  add_message<V, G, M, kLaneSigma[R][2 * I + 1]>(v, A, m);
  for (int g = 0; g < G; ++g) v[g][D] = V::ror16(V::xor_(v[g][D], v[g][A]));
  for (int g = 0; g < G; ++g) v[g][C] = V::add(v[g][C], v[g][D]);
  for (int g = 0; g < G; ++g) v[g][B] = V::ror63(V::xor_(v[g][B], v[g][C]));
}

template <class V, int G, int M, int R>
KX_LANES_INLINE void round(typename V::T (&v)[G][16], const typename V::T (&m)[G][M]) {
  mix<V, G, M, R, 0, 0, 4, 8, 12>(v, m);
  mix<V, G, M, R, 1, 1, 5, 9, 13>(v, m);
  mix<V, G, M, R, 2, 2, 6, 10, 14>(v, m);
  mix<V, G, M, R, 3, 3, 7, 11, 15>(v, m);
  mix<V, G, M, R, 4, 0, 5, 10, 15>(v, m);
  mix<V, G, M, R, 5, 1, 6, 11, 12>(v, m);
  mix<V, G, M, R, 6, 2, 7, 8, 13>(v, m);
  mix<V, G, M, R, 7, 3, 4, 9, 14>(v, m);
}

template <class V, int G, int M>
KX_LANES_INLINE void twelve_rounds(typename V::T (&v)[G][16], const typename V::T (&m)[G][M]) {
  round<V, G, M, 0>(v, m);
  round<V, G, M, 1>(v, m);
  round<V, G, M, 2>(v, m);
  round<V, G, M, 3>(v, m);
  round<V, G, M, 4>(v, m);
  round<V, G, M, 5>(v, m);
  round<V, G, M, 6>(v, m);
  round<V, G, M, 7>(v, m);
  round<V, G, M, 8>(v, m);
  round<V, G, M, 9>(v, m);
  round<V, G, M, 10>(v, m);
  round<V, G, M, 11>(v, m);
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
  twelve_rounds<V, G, 8>(v, value);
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

// The kernel's digest (see ChainKernel in lanes.h) for V::kLanes lanes: out[j][0..out_len) =
// BLAKE2b(inputs[j][0..input_lens[j])) with digest length out_len (1..64), unkeyed. A lane
// whose input has fewer blocks than another's keeps its state through the blocks it lacks.
template <class V>
void digest_group(const uint8_t* const* inputs, const uint32_t* input_lens, uint32_t out_len,
                  uint8_t* const* out) {
  using T = typename V::T;
  constexpr int L = V::kLanes;
  uint32_t blocks[L];
  uint32_t most = 1;
  for (int j = 0; j < L; ++j) {
    blocks[j] = input_lens[j] == 0 ? 1 : (input_lens[j] + 127) / 128;
    if (blocks[j] > most) most = blocks[j];
  }

  T h[1][8];
  h[0][0] = V::set1(kLaneIv[0] ^ 0x01010000ULL ^ out_len);
  for (int i = 1; i < 8; ++i) h[0][i] = V::set1(kLaneIv[i]);

  alignas(64) uint64_t column[16][L];
  alignas(64) uint64_t counter[L], last[L], taking[L];
  for (uint32_t b = 0; b < most; ++b) {
    for (int j = 0; j < L; ++j) {
      const bool on = b < blocks[j];
      const uint32_t offset = 128 * b;
      const uint32_t take = on ? (input_lens[j] - offset < 128 ? input_lens[j] - offset : 128) : 0;
      alignas(8) uint8_t block[128] = {};
      __builtin_memcpy(block, inputs[j] + (on ? offset : 0), take);
      for (int w = 0; w < 16; ++w) __builtin_memcpy(&column[w][j], block + 8 * w, 8);
      counter[j] = offset + take;
      last[j] = on && b + 1 == blocks[j] ? ~0ULL : 0;
      taking[j] = on ? ~0ULL : 0;
    }
    T m[1][16];
    for (int w = 0; w < 16; ++w) m[0][w] = V::load(column[w]);
    T v[1][16];
    for (int i = 0; i < 8; ++i) {
      v[0][i] = h[0][i];
      v[0][8 + i] = V::set1(kLaneIv[i]);
    }
    v[0][12] = V::xor_(v[0][12], V::load(counter));
    v[0][14] = V::xor_(v[0][14], V::load(last));
    twelve_rounds<V, 1, 16>(v, m);
    // Lanes past their last block keep their state: the update is masked off.
    const T keep = V::load(taking);
    for (int i = 0; i < 8; ++i)
      h[0][i] = V::xor_(h[0][i], V::and_(keep, V::xor_(v[0][i], v[0][8 + i])));
  }

  for (int w = 0; w < 8; ++w) V::store(column[w], h[0][w]);
  for (int j = 0; j < L; ++j) {
    alignas(8) uint8_t digest[64];
    for (int w = 0; w < 8; ++w) __builtin_memcpy(digest + 8 * w, &column[w][j], 8);
    __builtin_memcpy(out[j], digest, out_len);
  }
}

template <class V>
void digest_lanes(uint32_t lanes, const uint8_t* const* inputs, const uint32_t* input_lens,
                  uint32_t out_len, uint8_t* const* out) {
  for (uint32_t first = 0; first < lanes; first += V::kLanes)
    digest_group<V>(inputs + first, input_lens + first, out_len, out + first);
}

}  // namespace
