/*
 * Implements unkeyed BLAKE2b over one shared compression core. Streaming callers run init, update
 * any number of times, then final; the state carries the chaining value, byte counter, flags and a
 * partly filled block between calls. Messages of at most 128 bytes skip that state and go through
 * a single final block, and the chain step also skips the conversion between bytes and words.
 */
#include "blake2b.h"

#include "bytes.h"

namespace {

const uint64_t kIV[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

// The unrolled rounds below spell out this message schedule.
#define G(a, b, c, d, x, y) \
  do {                      \
    a = a + b + (x);        \
    d = rotr64(d ^ a, 32);  \
    c = c + d;              \
    b = rotr64(b ^ c, 24);  \
    a = a + b + (y);        \
    d = rotr64(d ^ a, 16);  \
    c = c + d;              \
    b = rotr64(b ^ c, 63);  \
  } while (0)

// The first four G calls mix the columns of the 4x4 working state, the last four its diagonals.
// The diagonals read what the columns wrote, so the two halves cannot be swapped. The macro
// expects v0 to v15 and m in the scope where it is used.
#define ROUND(s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, s14, s15) \
  do {                                                                              \
    G(v0, v4, v8, v12, m[s0], m[s1]);                                               \
    G(v1, v5, v9, v13, m[s2], m[s3]);                                               \
    G(v2, v6, v10, v14, m[s4], m[s5]);                                              \
    G(v3, v7, v11, v15, m[s6], m[s7]);                                              \
    G(v0, v5, v10, v15, m[s8], m[s9]);                                              \
    G(v1, v6, v11, v12, m[s10], m[s11]);                                            \
    G(v2, v7, v8, v13, m[s12], m[s13]);                                             \
    G(v3, v4, v9, v14, m[s14], m[s15]);                                             \
  } while (0)

inline __attribute__((always_inline)) void compress_words(uint64_t h[8], const uint64_t m[16],
                                                          uint64_t t0, uint64_t t1, uint64_t f0,
                                                          uint64_t f1) {
  uint64_t v0 = h[0], v1 = h[1], v2 = h[2], v3 = h[3], v4 = h[4], v5 = h[5], v6 = h[6], v7 = h[7];
  uint64_t v8 = kIV[0], v9 = kIV[1], v10 = kIV[2], v11 = kIV[3];
  // The counter and flags enter only here. An all-ones f0 inverts v14, which sets the last block
  // apart from an earlier block with the same bytes.
  uint64_t v12 = kIV[4] ^ t0, v13 = kIV[5] ^ t1, v14 = kIV[6] ^ f0, v15 = kIV[7] ^ f1;

  ROUND(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  ROUND(14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3);
  ROUND(11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4);
  ROUND(7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8);
  ROUND(9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13);
  ROUND(2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9);
  ROUND(12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11);
  ROUND(13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10);
  ROUND(6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5);
  ROUND(10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0);
  // BLAKE2b has twelve rounds but ten schedules, so the last two rounds reuse the first two.
  ROUND(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  ROUND(14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3);

  h[0] ^= v0 ^ v8;
  h[1] ^= v1 ^ v9;
  h[2] ^= v2 ^ v10;
  h[3] ^= v3 ^ v11;
  h[4] ^= v4 ^ v12;
  h[5] ^= v5 ^ v13;
  h[6] ^= v6 ^ v14;
  h[7] ^= v7 ^ v15;
}

#undef ROUND
#undef G

void compress(uint64_t h[8], const uint8_t block[128], uint64_t t0, uint64_t t1, uint64_t f0,
              uint64_t f1) {
  uint64_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = load64_le(block + 8 * i);
  compress_words(h, m, t0, t1, f0, f1);
}

// The digest length is mixed into h[0]: 64 gives 0x01010040 and 32 gives 0x01010020. A 32-byte
// digest is therefore not the first half of the 64-byte one.
void init_h(uint64_t h[8], uint32_t outlen) {
  for (int i = 0; i < 8; ++i) h[i] = kIV[i];
  h[0] ^= 0x01010000ULL ^ outlen;
}

// All eight words are serialised first, so that outlen can cut the digest at any byte, even inside
// a word. outlen must not exceed the 64 bytes of full.
void write_digest(const uint64_t h[8], uint8_t* out, uint32_t outlen) {
  uint8_t full[64];
  for (int i = 0; i < 8; ++i) store64_le(full + 8 * i, h[i]);
  KX_COPY(out, full, outlen);
}

// BLAKE2b-512 of a message that fits one block (len <= 128).
void one_block_512(const uint8_t* input, uint32_t len, uint8_t out[64]) {
  uint8_t block[128];
  if (len > 0) KX_COPY(block, input, len);  // an empty input may come as a null pointer
  KX_FILL(block + len, 0, 128 - len);
  uint64_t h[8];
  init_h(h, 64);
  // The counter is the real length, not 128. Messages that differ only in trailing zeros pad to
  // the same block, and the counter keeps their digests apart.
  compress(h, block, len, 0, ~0ULL, 0);
  write_digest(h, out, 64);
}

}  // namespace

extern "C" {

void blake2b_compress(blake2b_state* state, const uint8_t block[128]) {
  compress(state->h, block, state->t[0], state->t[1], state->f[0], state->f[1]);
}

void blake2b_init(blake2b_state* state, uint32_t outlen) {
  init_h(state->h, outlen);
  state->t[0] = state->t[1] = 0;
  state->f[0] = state->f[1] = 0;
  KX_FILL(state->buffer, 0, sizeof state->buffer);
  state->buffered = 0;
  state->outlen = outlen;
}

// Adds n to the 128-bit counter. An unsigned sum that wrapped is smaller than n: with t[0] at 2^64
// - 28 and n = 128 the result is 100, so one is carried into t[1].
static void add_to_counter(blake2b_state* state, uint64_t n) {
  state->t[0] += n;
  if (state->t[0] < n) state->t[1] += 1;
}

// Splitting the input over several calls does not change the digest. For 300 bytes on a fresh
// state, two blocks of 128 are compressed here and 44 bytes stay buffered.
void blake2b_update(blake2b_state* state, const uint8_t* input, uint32_t input_len) {
  while (input_len > 0) {
    // A full buffer is compressed only once more input follows: the last block is
    // always left for blake2b_final.
    if (state->buffered == 128) {
      // The counter has to include this block before it is compressed.
      add_to_counter(state, 128);
      blake2b_compress(state, state->buffer);
      state->buffered = 0;
    }
    uint32_t room = 128 - state->buffered;
    uint32_t take = input_len < room ? input_len : room;
    KX_COPY(state->buffer + state->buffered, input, take);
    state->buffered += take;
    input += take;
    input_len -= take;
  }
}

// Counts only the buffered message bytes, then pads with zeros. An empty message still compresses
// one zero block, with counter 0. The state is spent afterwards and needs blake2b_init before
// another message.
void blake2b_final(blake2b_state* state, uint8_t* out) {
  add_to_counter(state, state->buffered);
  state->f[0] = ~0ULL;
  KX_FILL(state->buffer + state->buffered, 0, 128 - state->buffered);
  blake2b_compress(state, state->buffer);
  write_digest(state->h, out, state->outlen);
}

void blake2b(const uint8_t* input, uint32_t input_len, uint8_t out[64]) {
  if (input_len <= 128) {
    one_block_512(input, input_len, out);
    return;
  }
  blake2b_state state;
  blake2b_init(&state, 64);
  blake2b_update(&state, input, input_len);
  blake2b_final(&state, out);
}

void blake2b_76(const uint8_t input[76], uint8_t out[64]) { one_block_512(input, 76, out); }

void blake2b_chain_words(const uint64_t in[8], uint64_t out[8]) {
  // A 64-byte message is one final block whose upper half is zero; the words of a digest
  // are its little-endian bytes, so the chain never leaves registers.
  uint64_t m[16] = {in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], 0, 0, 0, 0, 0, 0, 0, 0};
  init_h(out, 64);
  // Counter 64 and the final flag match what one_block_512 passes for a 64-byte input.
  compress_words(out, m, 64, 0, ~0ULL, 0);
}

void blake2b_256(const uint8_t* input, uint32_t input_len, uint8_t out[32]) {
  blake2b_state state;
  blake2b_init(&state, 32);
  blake2b_update(&state, input, input_len);
  blake2b_final(&state, out);
}

}  // extern "C"
