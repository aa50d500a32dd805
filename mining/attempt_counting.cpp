/*
 * Sizes a worker's counting batch and draws its random first nonce.
 */
#include "mining/attempt_counting.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

std::uint64_t attempt_batch_size(double hit_difficulty) {
  constexpr double kMin = 200.0;
  constexpr double kMax = 20000.0;
  // Written as a negation so that NaN also ends here instead of reaching the integer conversion.
  if (!(hit_difficulty > 0.0)) return static_cast<std::uint64_t>(kMax);
  // Compared as doubles first: a huge difficulty must not overflow the integer conversion.
  double batch = std::clamp(hit_difficulty / 40.0, kMin, kMax);
  return static_cast<std::uint64_t>(batch);
}

std::uint64_t random_start_nonce(int worker_index) {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes failed");
  std::uint64_t r = 0;
  for (int i = 7; i >= 0; --i) r = (r << 8) | bytes[i];
  // The shift clears the top bit, so adding a nonnegative index cannot wrap past 2^64.
  return static_cast<std::uint64_t>(worker_index) + (r >> 1);
}
