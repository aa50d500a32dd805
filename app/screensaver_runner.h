#pragma once
// The two screensaver modes: the ambient 3D waterfall and nothing else (no wallet, no network,
// no mining). Each runner owns its window, its OpenGL context and one Waterfall3D, runs its
// frame loop on the calling thread and returns the process exit code. Neither shows a message.
#include "platform/window.h"

// "/s": one borderless window over all displays, on top, with the pointer hidden, until a key
// press, a button press or a real mouse movement (screensaver_input.h). About 60 frames per
// second (16 ms sleep after each), frame time capped at 0.25 s. Returns 0 after a normal end,
// 1 when the window, the 3.3 core context, the GL tables or the waterfall could not be set up
// (the pointer is shown again on every path).
int run_screensaver();

// "/p": draws into a child window of `host` until the host window is gone, at a fixed step of
// 0.05 s per frame with a 50 ms sleep after each. Returns 0 once the host has gone, 1 when
// set-up failed.
int run_preview(platform::ForeignWindowId host);
