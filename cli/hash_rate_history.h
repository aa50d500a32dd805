// Hash rates over several spans (10 s, 60 s, 15 min) from the attempt counts kordan-cli reads
// off the engine's snapshots.
#pragma once
#include <cstdint>
#include <deque>

struct HashRateHistory {
  struct Reading {
    double seconds = 0.0;  // since the run began
    std::uint64_t attempts = 0;
  };

  double longest_span = 15 * 60.0;  // readings older than this are dropped
  std::deque<Reading> readings;     // oldest first

  void add(double seconds, std::uint64_t attempts);

  // Attempts per second over the last `span` seconds (or since the first reading, if the run
  // is younger); 0 before two readings exist.
  double rate_over(double span) const;
};
