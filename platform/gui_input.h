#pragma once
// The GUI library's platform back-end on a window of ours: keyboard, mouse, clipboard and the
// display size reach the GUI library through these calls. The GUI library's context must exist
// for every call; main thread only.
//
// Events arrive through the one event pump, poll_event (window.h): while the GUI input is
// started, every event is handed to the GUI library there before it is reported.
//
// The clipboard: the GUI library's get and set calls reach the platform's clipboard. Every copy
// of its text this process holds is wiped when the clipboard is set again, so that emptying it
// leaves nothing of a secret that was put there (a copied private key).
//
// Linux (gui_input_sdl.cpp): the GUI library's SDL2 back-end, fed from poll_event; the pointer
// position is read from the window each frame. The clipboard goes through SDL, with callbacks of
// our own in place of the back-end's: SDL's copies are wiped before they are freed, the text this
// program set is answered from our own copy while it still owns the clipboard (so it does not
// pass through the X libraries' buffers again), and the X library's request buffer is wiped after
// each set. Windows (gui_input_win32.cpp): its Win32 back-end,
// which the dashboard window's procedure hands every message to.
#include "platform/window.h"

namespace platform {

// Starts the back-end on the window. False (and nothing left started) when it does not start.
bool start_gui_input(Window* window);

// Brings the GUI library's view of input and display size up to date for a new frame.
void begin_gui_input_frame(Window* window);

// Whether function key F`number` (1 to 12) went down in the current GUI frame; between
// begin_gui_input_frame and the end of the frame. The GUI library has no names of its own for
// these keys, so their codes are the platform's.
bool function_key_pressed(int number);

// Stops the back-end; events no longer reach the GUI library.
void stop_gui_input();

}  // namespace platform
