#pragma once
// Windows only: the dashboard window's procedure hands every message to the GUI input here
// first (gui_input_win32.cpp).
#include <windows.h>

namespace platform {

// Key and character messages wait in the key queue for their frame; everything else goes to
// the GUI library's Win32 back-end. Nonzero when the message was taken.
LRESULT gui_window_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace platform
