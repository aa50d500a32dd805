#pragma once
// The mining panel's hash-rate chart, apart from its drawing: the last kChartSamples intervals
// (15 minutes at one sample per 10 s) in a ring, each with its average hash rate and what was
// found in it, and the current, average and best figures. Fed once per frame from the miner's
// snapshot; main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::size_t kChartSamples = 90;
inline constexpr double kChartIntervalSeconds = 10.0;

// What the chart reads off one snapshot. The counters are the run's: they start again from 0
// when a new run starts, and the chart takes a drop as such a start.
struct ChartReading {
  double seconds = 0.0;  // a steady clock, any origin
  bool running = false;
  std::uint64_t attempts = 0;
  std::uint64_t accepted = 0;  // accepted shares, found blocks included
  std::uint64_t refused = 0;   // stale and rejected solutions
  std::uint64_t blocks = 0;
};

// One interval of the chart.
struct ChartSample {
  bool mined = false;         // the miner ran during the interval; false is a gap in the line
  double rate = 0.0;          // attempts per second over the interval
  std::uint32_t shares = 0;   // accepted shares that were not blocks
  std::uint32_t refused = 0;  // stale or rejected
  std::uint32_t blocks = 0;

  bool operator==(const ChartSample&) const = default;
};

// Over the samples the miner ran in; all empty when it ran in none.
struct ChartFigures {
  std::optional<double> current;  // the newest sample, when the miner ran in it
  std::optional<double> average;
  std::optional<double> best;
};

struct HashRateChart {
  double interval_seconds = kChartIntervalSeconds;

  // Takes one reading. The first opens the first interval; a reading at or past the end of the
  // open interval closes it as a sample (and every whole interval skipped since as well: a
  // frame loop that stood still leaves the attempts it missed spread evenly over them, marks
  // on the newest, or gaps when the miner hashed nothing meanwhile).
  void observe(const ChartReading& reading);

  // The samples, oldest first: at most kChartSamples.
  std::vector<ChartSample> samples() const;
  ChartFigures figures() const;
  // Samples closed so far, ever: tells a reader that something changed.
  std::uint64_t closed() const { return closed_count; }

 private:
  void push(const ChartSample& sample);

  std::array<ChartSample, kChartSamples> ring{};
  std::size_t next = 0;   // where the next sample goes
  std::size_t count = 0;  // samples in the ring
  std::uint64_t closed_count = 0;

  bool open = false;          // an interval is open
  double open_at = 0.0;       // the open interval's start, on the grid of whole intervals
  double counted_from = 0.0;  // the reading the open interval's counts start from
  bool ran = false;           // the miner ran at some reading of the open interval
  ChartReading last{};
  std::uint64_t attempts = 0, accepted = 0, refused = 0, blocks = 0;  // in the open interval
};

// The sample interval: kChartIntervalSeconds, or KORDAN_CHART_SECONDS from the environment (a
// number from 0.1 to 600, for tests that cannot wait 15 minutes).
double chart_interval_from_environment();

// KORDAN_CHART_FILE from the environment: where the dashboard writes chart_samples_text whenever
// a sample closes; empty when unset.
std::string chart_file_from_environment();

// The samples as text, one line per sample, oldest first:
//   "<mined 0|1> <rate, whole H/s> <shares> <refused> <blocks>"
// (KORDAN_CHART_FILE receives it; see the README).
std::string chart_samples_text(const HashRateChart& chart);
