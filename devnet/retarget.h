// The solo difficulty that keeps blocks near a chosen interval on whatever machine mines them: the
// miners' hash rate is read off the last few blocks (the work their difficulties stand for over
// the time they took) and the next difficulty is what that rate does in one interval, moved at
// most by a factor of two per block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "devnet/ledger.h"

// Blocks (after genesis) the hash rate is read from.
inline constexpr std::size_t kRetargetBlocks = 8;
// The most the difficulty moves up or down per block.
inline constexpr double kRetargetMaxStep = 2.0;
// The least difficulty retargeting goes down to.
inline constexpr std::int64_t kRetargetMinDifficulty = 100;

// The difficulty after the ledger's newest block, given the one it was mined at. Blocks made
// without a miner stand for no work but count their time, so a chain nobody mines gets easier.
// One interval counts for at most four target intervals, so a devnet that was stopped for a
// night does not fall to the bottom at its first block.
std::int64_t next_difficulty(const Ledger& ledger, std::int64_t current, double block_seconds);
