#pragma once
// Other programs' windows on X11, through a connection of our own (internal to the platform
// layer): is a window id alive, and a child window of ours inside one.
#include "platform/window.h"

namespace platform::x11 {

// Whether the server knows the window now. False without a display.
bool window_exists(ForeignWindowId id);

// Creates and maps a child of `host` at (0, 0) with the host's size; 0 when the host is not a
// window. From now on X errors are tolerated process-wide (see the .cpp).
unsigned long create_child_window(ForeignWindowId host);

// Sends every request still queued on `display` and waits until the server has answered them,
// with X errors tolerated meanwhile (for a connection that spoke about a window now gone).
void settle(void* display);

// Closes our connection; the children made through it go with it.
void close_connection();

}  // namespace platform::x11
