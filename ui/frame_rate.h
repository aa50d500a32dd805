#pragma once
// The dashboard's own frame rate, counted over whole seconds of frame time so that the figure
// holds still long enough to read.

struct FrameRateMeter {
  double seconds = 0.0;  // frame time counted towards the next figure
  int frames = 0;        // frames counted towards it
  double rate = 0.0;     // frames per second over the last full second; 0 before the first
};

// Counts one frame that took `dt` seconds. True when a second has filled and `rate` is new.
bool count_frame(FrameRateMeter& meter, double dt);

// Whether the frame rate is shown from the start and printed once a second to standard output
// (for benchmarks): KORDAN_SHOW_FPS set to "1" in the environment.
bool frame_rate_wanted_from_environment();
