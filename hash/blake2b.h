// BLAKE2b (unkeyed, sequential mode), as the proof-of-work hash uses it.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct blake2b_state {
  uint64_t h[8];        // chaining value
  uint64_t t[2];        // message bytes compressed so far, t[0] low word
  uint64_t f[2];        // finalisation flags
  uint8_t buffer[128];  // the block being filled
  uint32_t buffered;    // bytes in buffer
  uint32_t outlen;      // digest length: 64 or 32
} blake2b_state;

// The compression function F applied to one 128-byte block with the state's t and f.
void blake2b_compress(blake2b_state* state, const uint8_t block[128]);

// Streaming interface; outlen 1..64.
void blake2b_init(blake2b_state* state, uint32_t outlen);
void blake2b_update(blake2b_state* state, const uint8_t* input, uint32_t input_len);
void blake2b_final(blake2b_state* state, uint8_t* out);

// BLAKE2b-512 of input_len bytes into out[64].
void blake2b(const uint8_t* input, uint32_t input_len, uint8_t out[64]);

// BLAKE2b-512 of exactly 76 bytes (one block); equals blake2b(input, 76, out).
void blake2b_76(const uint8_t input[76], uint8_t out[64]);

// BLAKE2b-512 of the 64 bytes whose little-endian words are in[0..7], as words: the step of an
// expansion chain without the byte round trip. out may not alias in.
void blake2b_chain_words(const uint64_t in[8], uint64_t out[8]);

// BLAKE2b-256 of input_len bytes into out[32].
void blake2b_256(const uint8_t* input, uint32_t input_len, uint8_t out[32]);

#ifdef __cplusplus
}
#endif
