/*
 * Checks the arithmetic behind attempt counting: how many attempts a worker batches for a given
 * difficulty, where its nonces start, and how a sliding window turns attempts and seconds into a
 * rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "mining/attempt_counting.h"
#include "mining/hash_rate_window.h"

namespace {

// The quotient is cut to a whole number, then held within 200 to 20000: 8079 / 40 = 201.975 gives
// 201, and 1000 / 40 = 25 is raised to 200. Zero, negative and non-finite difficulties give the
// upper bound.
TEST(AttemptBatchSize, AFortiethOfTheDifficultyWithinBounds) {
  struct Case {
    double difficulty;
    std::uint64_t batch;
  } cases[] = {
      {400000.0, 10000},
      {1000.0, 200},
      {1e12, 20000},
      {8000.0, 200},
      {8079.0, 201},
      {10000.0, 250},
      {800000.0, 20000},
      {800040.0, 20000},
      {0.0, 20000},
      {-5.0, 20000},
      {std::numeric_limits<double>::quiet_NaN(), 20000},
      {std::numeric_limits<double>::infinity(), 20000},
  };
  for (const Case& c : cases) EXPECT_EQ(attempt_batch_size(c.difficulty), c.batch) << c.difficulty;
}

TEST(RandomStartNonce, OwnRandomPointBelowTwoToThe63PlusIndex) {
  std::set<std::uint64_t> starts;
  std::set<std::uint64_t> residues;
  for (int i = 0; i < 64; ++i) {
    std::uint64_t s = random_start_nonce(2);
    // Must hold before the subtraction below, which would wrap around for a smaller unsigned
    // value.
    ASSERT_GE(s, 2u);
    EXPECT_LT(s - 2, std::uint64_t{1} << 63);
    starts.insert(s);
    residues.insert(s % 4);
  }
  EXPECT_EQ(starts.size(), 64u);
  // The start is not tied to the worker's lane: with N = 4, worker 2 does not always begin at 2
  // mod 4.
  EXPECT_GT(residues.size(), 1u);
}

TEST(HashRateWindow, SteadyRateIsSeenFromTheFirstSample) {
  HashRateWindow window;
  EXPECT_DOUBLE_EQ(window.add(1000, 1.0), 1000.0);
  EXPECT_DOUBLE_EQ(window.add(1000, 1.0), 1000.0);
}

TEST(HashRateWindow, KeepsTheLastFiveSamples) {
  HashRateWindow window;
  window.add(100000, 1.0);  // a burst that must age out
  for (int i = 0; i < 4; ++i) window.add(1000, 1.0);
  // The sixth sample pushes out the burst; were it kept, the rate would be 105000 / 6 = 17500.
  EXPECT_NEAR(window.add(1000, 1.0), 1000.0, 1e-9);
  EXPECT_EQ(window.samples.size(), 5u);
}

TEST(HashRateWindow, WeighsSamplesByTheirLength) {
  HashRateWindow window;
  window.add(0, 1.0);                               // a batch not yet published
  // Averaging the two samples' own rates, 0 and 1500, would give 750 instead.
  EXPECT_DOUBLE_EQ(window.add(3000, 2.0), 1000.0);  // 3000 attempts over 3 s
}

TEST(HashRateWindow, NoTimeGivesZero) {
  HashRateWindow window;
  EXPECT_EQ(window.add(500, 0.0), 0.0);
}

}  // namespace
