/*
 * Fills the output with the first 32 bytes of each value in a BLAKE2b-512 chain, kept as words
 * between steps.
 */
#include "expand.h"

#include "blake2b.h"
#include "bytes.h"

extern "C" void expand(const uint8_t* seed, uint32_t seed_len, uint8_t* out, uint32_t out_len) {
  if (out_len == 0) return;

  uint8_t first[64];
  blake2b(seed, seed_len, first);
  uint64_t value[8];
  for (int i = 0; i < 8; ++i) value[i] = load64_le(first + 8 * i);

  uint32_t written = 0;
  for (;;) {
    uint32_t take = out_len - written < 32 ? out_len - written : 32;
    if (take == 32) {
      for (int i = 0; i < 4; ++i) store64_le(out + written + 8 * i, value[i]);
    } else {
      // A short tail goes through a full half: for out_len 70 the slices are 32, 32 and 6 bytes.
      uint8_t half[32];
      for (int i = 0; i < 4; ++i) store64_le(half + 8 * i, value[i]);
      KX_COPY(out + written, half, take);
    }
    written += take;
    if (written == out_len) return;
    uint64_t next[8];
    blake2b_chain_words(value, next);
    KX_COPY(value, next, sizeof value);
  }
}
