// The dashboard's GUI back-ends on Win32 and OpenGL 3. The window and context are the platform
// layer's; this file reaches them as the current OpenGL context's, so the platform layer keeps
// its types.
#include "app/dashboard_gui.h"

#include <windows.h>

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_win32.h>

#include "app/gl/gl11.h"

namespace {

HWND current_window() {
  HDC dc = wglGetCurrentDC();
  return dc != nullptr ? WindowFromDC(dc) : nullptr;
}

}  // namespace

bool start_dashboard_gui() {
  HWND window = current_window();
  if (window == nullptr) return false;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing is read or written between runs
  ImGui::StyleColorsDark();
  if (!ImGui_ImplWin32_Init(window)) {
    ImGui::DestroyContext();
    return false;
  }
  if (!ImGui_ImplOpenGL3_Init("#version 330")) {
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    return false;
  }
  return true;
}

bool pump_dashboard_events() {
  // The window procedure hands every message to the GUI back-end; closing the window ends in
  // the quit message.
  bool close = false;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) close = true;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return close;
}

void begin_dashboard_gui_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplWin32_NewFrame();
  ImGui::NewFrame();
}

void render_dashboard_gui_frame() {
  ImGui::Render();
  RECT area{};
  GetClientRect(current_window(), &area);
  gl11::Viewport(0, 0, area.right - area.left, area.bottom - area.top);
  gl11::ClearColor(0.06f, 0.06f, 0.08f, 1.0f);
  gl11::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void stop_dashboard_gui() {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplWin32_Shutdown();
  ImGui::DestroyContext();
}
