#include "ui/frame_rate.h"

#include <cstdlib>
#include <cstring>

bool count_frame(FrameRateMeter& meter, double dt) {
  // A negative or NaN time (a clock that went back) counts the frame but adds no time.
  if (dt > 0.0) meter.seconds += dt;
  meter.frames += 1;
  if (meter.seconds < 1.0) return false;
  meter.rate = meter.frames / meter.seconds;
  meter.seconds = 0.0;
  meter.frames = 0;
  return true;
}

bool frame_rate_wanted_from_environment() {
  const char* value = std::getenv("KORDAN_SHOW_FPS");
  return value != nullptr && std::strcmp(value, "1") == 0;
}
