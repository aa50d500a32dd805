#pragma once
// What the platform layer needs from the X library's own record of a connection, kept apart
// because that record's header defines macros that clash with the C++ library. `display` is the
// connection (an Xlib Display*). Linux only; main thread, like every use of the connection.
namespace platform {

// Sends what the X library holds for the connection and wipes its request buffer, where the
// requests sent keep their contents (a text just put on the clipboard) until later requests
// overwrite them.
void wipe_x_request_buffer(void* display);

// Whether a window made by this connection owns the CLIPBOARD selection.
bool x_connection_owns_clipboard(void* display);

}  // namespace platform
