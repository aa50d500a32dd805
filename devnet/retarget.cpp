#include "devnet/retarget.h"

#include <algorithm>
#include <cmath>

std::int64_t next_difficulty(const Ledger& ledger, std::int64_t current, double block_seconds) {
  double work = 0, seconds = 0;
  int blocks = 0;
  const std::size_t newest = ledger.blocks.size() - 1;
  for (std::size_t i = newest; i >= 1 && newest - i < kRetargetBlocks; --i) {
    const Block& block = ledger.blocks[i];
    double interval = block.timestamp - ledger.blocks[i - 1].timestamp;
    seconds += std::clamp(interval, 0.0, 4 * block_seconds);
    if (!block.miner_address.empty()) work += static_cast<double>(block.difficulty);
    ++blocks;
  }
  if (seconds <= 0) return current;
  // Block times are random: n of them add up to less than their mean n times more often than
  // not, and work / time overrates the miners by n / (n - 1) on average; taken out from two on.
  double unbiased = blocks >= 2 ? static_cast<double>(blocks - 1) / blocks : 1.0;
  double wanted = work * unbiased / seconds * block_seconds;
  double low = static_cast<double>(current) / kRetargetMaxStep;
  double high = static_cast<double>(current) * kRetargetMaxStep;
  wanted = std::clamp(wanted, low, high);
  // 2^62: far beyond any miner, and the clamp above cannot overflow the conversion.
  wanted = std::clamp(wanted, static_cast<double>(kRetargetMinDifficulty), 4.6e18);
  return static_cast<std::int64_t>(std::llround(wanted));
}
