// The GUI library's Win32 back-end. The dashboard window's procedure (window_win32.cpp) hands it
// every message the one event pump dispatches, keys and characters through the key queue.
#include <windows.h>

#include <imgui.h>
#include <backends/imgui_impl_win32.h>

#include "platform/gui_input.h"
#include "platform/gui_input_win32.h"
#include "platform/gui_key_queue.h"

extern LRESULT ImGui_ImplWin32_WndProcHandler(HWND, UINT, WPARAM, LPARAM);

namespace platform {

namespace {

GuiKeyQueue key_queue;

bool held(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

// GetKeyState answers for the moment the message was posted, which is what the queued event
// must carry.
GuiKeyEvent key_event(int virtual_key, bool down) {
  GuiKeyEvent event;
  event.key = virtual_key;
  event.down = down;
  event.ctrl = held(VK_CONTROL);
  event.shift = held(VK_SHIFT);
  event.alt = held(VK_MENU);
  event.super = held(VK_LWIN) || held(VK_RWIN);
  const bool typing_key = (virtual_key >= '0' && virtual_key <= '9') ||
                          (virtual_key >= 'A' && virtual_key <= 'Z') || virtual_key == VK_SPACE ||
                          (virtual_key >= VK_OEM_1 && virtual_key <= VK_OEM_3) ||
                          (virtual_key >= VK_OEM_4 && virtual_key <= VK_OEM_8);
  event.only_types = typing_key && !event.ctrl && !event.alt && !event.super;
  return event;
}

}  // namespace

LRESULT gui_window_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (ImGui::GetCurrentContext() == nullptr)
    return ImGui_ImplWin32_WndProcHandler(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      // Bit 30: the key was already down, an auto-repeat; the library repeats held keys itself.
      if (down && (lparam & (1L << 30)) != 0) return 0;
      if (wparam >= 256) return 0;
      const int key = static_cast<int>(wparam);
      queue_gui_key_event(key_queue, key_event(key, down));
      // The library's key map names the generic modifier keys; the sided ones follow them.
      if (key == VK_CONTROL || key == VK_SHIFT || key == VK_MENU) {
        const int left = key == VK_CONTROL ? VK_LCONTROL : key == VK_SHIFT ? VK_LSHIFT : VK_LMENU;
        const int right = key == VK_CONTROL ? VK_RCONTROL : key == VK_SHIFT ? VK_RSHIFT : VK_RMENU;
        queue_gui_key_event(key_queue, key_event(left, held(left)));
        queue_gui_key_event(key_queue, key_event(right, held(right)));
      }
      return 0;
    }
    case WM_CHAR:
      if (wparam > 0 && wparam < 0x10000) {
        GuiKeyEvent text;
        text.utf16 = static_cast<unsigned short>(wparam);
        queue_gui_key_event(key_queue, std::move(text));
      }
      return 0;
    default:
      return ImGui_ImplWin32_WndProcHandler(hwnd, message, wparam, lparam);
  }
}

bool start_gui_input(Window* window) {
  return ImGui_ImplWin32_Init(static_cast<HWND>(native_window_handle(window)));
}

void begin_gui_input_frame(Window*) {
  ImGui_ImplWin32_NewFrame();
  feed_gui_key_events(take_frame_key_events(key_queue));
}

bool function_key_pressed(int number) {
  if (number < 1 || number > 12) return false;
  return ImGui::IsKeyPressed(VK_F1 + number - 1, false);
}

void stop_gui_input() {
  key_queue.pending.clear();
  ImGui_ImplWin32_Shutdown();
}

}  // namespace platform
