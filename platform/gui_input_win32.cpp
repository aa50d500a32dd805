// The GUI library's Win32 back-end. The dashboard window's procedure (window_win32.cpp) hands it
// every message the one event pump dispatches.
#include <windows.h>

#include <imgui.h>
#include <backends/imgui_impl_win32.h>

#include "platform/gui_input.h"

namespace platform {

bool start_gui_input(Window* window) {
  return ImGui_ImplWin32_Init(static_cast<HWND>(native_window_handle(window)));
}

void begin_gui_input_frame(Window*) { ImGui_ImplWin32_NewFrame(); }

void stop_gui_input() { ImGui_ImplWin32_Shutdown(); }

}  // namespace platform
