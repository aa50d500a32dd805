#pragma once
// Which input ends the full-screen screensaver: any key press, any mouse button press, or a
// real movement of the mouse. The desktop reports where the pointer is when the window appears
// under it; that first position only becomes the reference, so a window that opens under a
// still mouse stays. From then on a movement of more than kPointerSlack pixels from the
// reference, in either direction, ends it.
#include "platform/window.h"

inline constexpr int kPointerSlack = 8;

struct PointerReference {
  bool recorded = false;
  int x = 0;
  int y = 0;
};

// True when `event` ends the screensaver: a close request, a key press, a button press, or a
// pointer position more than kPointerSlack pixels from the reference horizontally or vertically.
// The first pointer position only records the reference. Button releases, wheel turns and
// everything else do not end it.
bool screensaver_event_ends(PointerReference& reference, const platform::Event& event);
