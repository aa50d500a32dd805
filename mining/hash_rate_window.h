// The miner's hash rate: attempts per second over the last few one-second samples.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

struct HashRateWindow {
  struct Sample {
    std::uint64_t attempts = 0;  // attempts counted during the interval
    double seconds = 0.0;        // length of the interval
  };

  std::size_t capacity = 5;
  std::deque<Sample> samples;  // oldest first

  // Adds one interval (dropping the oldest beyond `capacity`) and returns the rate over the
  // window: the summed attempts over the summed seconds, 0 when no time has passed.
  double add(std::uint64_t attempts, double seconds);
};
