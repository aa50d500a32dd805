#pragma once
// Frame time from the high-resolution counter, capped so that a stall (a debugger, a suspended
// machine, a slow frame) moves time-driven state by at most a quarter second per frame.
#include <cstdint>

inline constexpr double kMaxFrameSeconds = 0.25;

struct FrameClock {
  std::uint64_t frequency = 1;  // counter ticks per second
  std::uint64_t previous = 0;   // the last reading

  // The seconds since the previous reading, at most kMaxFrameSeconds; `now` becomes the
  // previous reading.
  double advance(std::uint64_t now);
};
