#include "devnet/retarget.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const std::string kMiner = "KRD" + std::string(40, 'b');

// A chain whose genesis is at time 0.
Ledger genesis_at_zero() {
  Ledger ledger;
  ledger.blocks.push_back(Block{});
  return ledger;
}

void add_block(Ledger& ledger, double seconds_later, std::int64_t difficulty, bool mined = true) {
  Block block;
  block.index = static_cast<std::int64_t>(ledger.blocks.size());
  block.timestamp = ledger.blocks.back().timestamp + seconds_later;
  block.difficulty = difficulty;
  if (mined) block.miner_address = kMiner;
  ledger.blocks.push_back(block);
}

// A miner of `rate` hashes a second mining `blocks` blocks from the start difficulty, each taking
// the time its difficulty needs at that rate, drawn at random (seeded) or exactly. Returns the
// mean interval of the blocks after `settle`, and leaves the last difficulty in `difficulty`.
double mine(double rate, int blocks, int settle, bool random, std::int64_t& difficulty) {
  Ledger ledger = genesis_at_zero();
  std::mt19937_64 draw(2718);
  std::exponential_distribution<double> unit(1.0);
  double settled_seconds = 0;
  for (int i = 0; i < blocks; ++i) {
    double expected = static_cast<double>(difficulty) / rate;
    double seconds = random ? expected * unit(draw) : expected;
    add_block(ledger, seconds, difficulty);
    if (i >= settle) settled_seconds += seconds;
    difficulty = next_difficulty(ledger, difficulty, 10.0);
  }
  return settled_seconds / (blocks - settle);
}

TEST(Retarget, BlocksComeNearTheTargetIntervalOnFastAndSlowMachines) {
  for (double rate : {2'000.0, 40'000.0, 1'000'000.0}) {
    std::int64_t difficulty = 20000;
    mine(rate, 40, 0, false, difficulty);
    // A miner whose blocks come exactly on time: the difficulty settles near what the rate does
    // in 10 s (below it by the allowance for random block times, 7/8).
    EXPECT_NEAR(static_cast<double>(difficulty), rate * 10 * 7 / 8, rate * 10 * 0.02) << rate;

    // With the chance of real mining the mean interval stays near the target once settled.
    difficulty = 20000;
    double mean = mine(rate, 400, 40, true, difficulty);
    EXPECT_GT(mean, 9.0) << rate;
    EXPECT_LT(mean, 11.0) << rate;
  }
}

TEST(Retarget, MovesAtMostAFactorOfTwoPerBlock) {
  Ledger quick = genesis_at_zero();
  add_block(quick, 0.001, 20000);
  EXPECT_EQ(next_difficulty(quick, 20000, 10.0), 40000);
  add_block(quick, 0.001, 40000);
  EXPECT_EQ(next_difficulty(quick, 40000, 10.0), 80000);

  // Blocks without a miner stand for time without work: the difficulty halves, down to the floor.
  Ledger quiet = genesis_at_zero();
  std::int64_t difficulty = 20000;
  for (std::int64_t expected : {10000, 5000, 2500, 1250, 625, 313, 157, 100, 100}) {
    add_block(quiet, 30, difficulty, /*mined=*/false);
    difficulty = next_difficulty(quiet, difficulty, 10.0);
    EXPECT_EQ(difficulty, expected);
  }
}

TEST(Retarget, ALongPauseCountsForFourIntervalsAtMost) {
  // Seven blocks on time, then the devnet was stopped for ten hours before the eighth.
  Ledger ledger = genesis_at_zero();
  for (int i = 0; i < 7; ++i) add_block(ledger, 10, 100000);
  add_block(ledger, 36000, 100000);
  // 8 blocks of work over 7 + 4 intervals, with the allowance of 7/8.
  EXPECT_EQ(next_difficulty(ledger, 100000, 10.0), 63636);
}

TEST(Retarget, AChainOfGenesisAloneKeepsItsDifficulty) {
  EXPECT_EQ(next_difficulty(genesis_at_zero(), 20000, 10.0), 20000);
}

}  // namespace
