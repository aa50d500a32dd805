#include "devnet/target.h"

U256 target_for_difficulty(std::uint64_t difficulty) {
  // Long division of 2^256 - 1 by the difficulty, most significant limb first.
  U256 quotient;
  unsigned __int128 remainder = 0;
  for (int limb = 3; limb >= 0; --limb) {
    unsigned __int128 current = (remainder << 64) | UINT64_MAX;
    quotient.limbs[limb] = static_cast<std::uint64_t>(current / difficulty);
    remainder = current % difficulty;
  }
  // 2^256 = (2^256 - 1) + 1: the quotient grows by one exactly when that 1 completes a divisor,
  // except for difficulty 1, where 2^256 itself does not fit and the cap applies.
  if (remainder + 1 == difficulty && difficulty > 1) {
    for (auto& limb : quotient.limbs) {
      if (++limb != 0) break;
    }
  }
  return quotient;
}
