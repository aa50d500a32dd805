/*
 * Turns counter readings into capped frame times: 50 ticks at frequency 100 give 0.5 s, returned
 * as 0.25.
 */
#include "app/frame_clock.h"

#include <algorithm>

double FrameClock::advance(std::uint64_t now) {
  const double seconds = static_cast<double>(now - previous) / static_cast<double>(frequency);
  previous = now;
  return std::min(seconds, kMaxFrameSeconds);
}
