// The hash-rate chart's series: intervals closed from the snapshot readings of the frames, the
// ring of the last 15 minutes, gaps, marks, and the figures beside the chart.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/hash_rate_chart.h"

namespace {

// A run of readings a frame loop would take: at `seconds`, with the counters so far.
ChartReading at(double seconds, bool running, std::uint64_t attempts, std::uint64_t accepted = 0,
                std::uint64_t refused = 0, std::uint64_t blocks = 0) {
  return ChartReading{seconds, running, attempts, accepted, refused, blocks};
}

// The first field marks the interval as mined, so a mined interval with rate 0 still differs from
// a gap.
ChartSample mining_sample(double rate, std::uint32_t shares = 0, std::uint32_t refused = 0,
                          std::uint32_t blocks = 0) {
  return ChartSample{true, rate, shares, refused, blocks};
}
const ChartSample kGap{};

struct SeriesCase {
  const char* name;
  std::vector<ChartReading> readings;
  std::vector<ChartSample> samples;  // oldest first
};

// Intervals are 10 s long. Attempts going from 50 to 1050 make 100 H/s; 5 accepted less 2 blocks
// make 3 shares. When the counter falls from 400 to 100 and then reaches 200, the attempts are 400
// + 100 + 100 = 600, so 60 H/s. 1200 attempts read at 12 s still give 100 H/s, not 120, and the
// next interval closes at 20 s, not 22.
TEST(HashRateChart, ClosesIntervalsIntoSamples) {
  const std::vector<SeriesCase> cases = {
      {"one reading opens the interval, none closes it", {at(0, true, 0)}, {}},
      {"a reading short of the interval leaves it open", {at(0, true, 0), at(9.9, true, 990)}, {}},
      {"the average over the interval, whatever the frames between",
       {at(100, true, 50), at(103, true, 400), at(110, true, 1050)},
       {mining_sample(100)}},
      {"marks: accepted less blocks are shares; stale and rejected together",
       {at(0, true, 0), at(4, true, 40, 3, 1, 1), at(10, true, 100, 5, 2, 2)},
       {mining_sample(10, 3, 2, 2)}},
      {"a stopped miner leaves a gap; its old counters count for nothing",
       {at(0, true, 0), at(10, true, 500), at(20, false, 500), at(30, false, 500)},
       {mining_sample(50), kGap, kGap}},
      {"a run started mid-interval: its counters from 0, averaged over the whole interval",
       {at(0, false, 900, 9), at(5, true, 0, 0), at(10, true, 300, 2)},
       {mining_sample(30, 2)}},
      {"a counter that drops is a new run counted from 0",
       {at(0, true, 0), at(4, true, 400), at(6, true, 100), at(10, true, 200)},
       {mining_sample(60)}},
      {"a frame loop that stood still: the skipped intervals share the attempts, marks last",
       {at(0, true, 0), at(30, true, 3000, 1)},
       {mining_sample(100), mining_sample(100), mining_sample(100, 1)}},
      {"the next interval starts on the grid, not at the late reading",
       {at(0, true, 0), at(12, true, 1200), at(20, true, 2000)},
       {mining_sample(100), mining_sample(100)}},
  };
  for (const SeriesCase& c : cases) {
    // A new chart for each case, since the open interval and the last counters carry over between
    // readings.
    HashRateChart chart;
    for (const ChartReading& reading : c.readings) chart.observe(reading);
    EXPECT_EQ(chart.samples(), c.samples) << c.name;
  }
}

// At 10 s a sample, 15 minutes are 90 samples. Of the 100 closed here the ring keeps numbers 11 to
// 100.
TEST(HashRateChart, KeepsTheLastFifteenMinutesInItsRing) {
  HashRateChart chart;
  chart.observe(at(0, true, 0));
  std::uint64_t attempts = 0;
  for (int k = 1; k <= 100; ++k) {  // sample k at k H/s
    // k × 10 attempts in 10 s make k H/s, so a sample's rate tells its number.
    attempts += static_cast<std::uint64_t>(k) * 10;
    chart.observe(at(k * 10.0, true, attempts, 0, 0, k == 95 ? 1 : 0));
  }
  const std::vector<ChartSample> samples = chart.samples();
  ASSERT_EQ(samples.size(), kChartSamples);
  EXPECT_DOUBLE_EQ(samples.front().rate, 11) << "the ten oldest went around the ring";
  EXPECT_DOUBLE_EQ(samples.back().rate, 100);
  // Index 90 - 6 = 84, counted from sample 11, is sample 95.
  EXPECT_EQ(samples[kChartSamples - 6].blocks, 1u) << "the block of sample 95";
  // closed() counts the intervals ever closed and is not held to the size of the ring.
  EXPECT_EQ(chart.closed(), 100u);

  // A stall longer than the whole chart leaves only gaps, not more than the ring holds.
  chart.observe(at(5000, false, attempts));
  // From 1000 s to 5000 s there are 400 intervals to close at once, more than four times what the
  // ring holds.
  const std::vector<ChartSample> after = chart.samples();
  ASSERT_EQ(after.size(), kChartSamples);
  for (const ChartSample& sample : after) EXPECT_FALSE(sample.mined);
}

// Samples of 100 and 300 followed by a gap average 200, not 133, because the gap is left out of
// the divisor as well. The current rate comes from the newest sample alone, so it is missing when
// that one is a gap.
TEST(HashRateChart, FiguresCountOnlyTheIntervalsMined) {
  struct FigureCase {
    const char* name;
    std::vector<ChartReading> readings;
    // An empty value means there is no figure to show, which is not the same as a rate of 0.
    std::optional<double> current, average, best;
  };
  const std::vector<FigureCase> cases = {
      {"nothing closed yet", {at(0, true, 0), at(5, true, 500)}, {}, {}, {}},
      {"only gaps", {at(0, false, 0), at(10, false, 0), at(20, false, 0)}, {}, {}, {}},
      {"gaps left out of the average and best; no current after a stop",
       {at(0, true, 0), at(10, true, 1000), at(20, true, 4000), at(30, false, 4000)},
       {},
       200,
       300},
      {"current is the newest sample",
       {at(0, false, 0), at(10, true, 500), at(20, true, 1500)},
       100,
       75,
       100},
  };
  for (const FigureCase& c : cases) {
    HashRateChart chart;
    for (const ChartReading& reading : c.readings) chart.observe(reading);
    const ChartFigures figures = chart.figures();
    EXPECT_EQ(figures.current, c.current) << c.name;
    EXPECT_EQ(figures.average, c.average) << c.name;
    EXPECT_EQ(figures.best, c.best) << c.name;
  }
}

TEST(HashRateChart, WritesItsSamplesOneLineEach) {
  HashRateChart chart;
  // Set before the first reading, so that readings one second apart each close an interval.
  chart.interval_seconds = 1;
  chart.observe(at(0, true, 0));
  chart.observe(at(1, true, 1234, 2, 1, 1));
  chart.observe(at(2, false, 1234, 2, 1, 1));
  // The fields are mined, rate, shares, refused and blocks. 2 accepted less 1 block leave 1 share;
  // the stopped interval repeats the old counters and must write zeros.
  EXPECT_EQ(chart_samples_text(chart), "1 1234 1 1 1\n0 0 0 0 0\n");
}

}  // namespace
