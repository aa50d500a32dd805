// The GUI library's SDL2 back-end, fed by the one event pump.
#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include "platform/gui_input.h"
#include "platform/window_sdl.h"

namespace platform {

namespace {

void hand_to_gui(const SDL_Event& event) { ImGui_ImplSDL2_ProcessEvent(&event); }

}  // namespace

bool start_gui_input(Window* window) {
  auto* sdl = static_cast<SDL_Window*>(native_window_handle(window));
  // The back-end keeps the context only to hand it back to SDL for extra viewports, which this
  // program does not open.
  if (!ImGui_ImplSDL2_InitForOpenGL(sdl, SDL_GL_GetCurrentContext())) return false;
  set_sdl_event_observer(hand_to_gui);
  return true;
}

void begin_gui_input_frame(Window* window) {
  ImGui_ImplSDL2_NewFrame();
  // The back-end reads the global pointer position, which the X server reports late when the
  // pointer moved without a click; the window's own state is always current.
  if (SDL_GetMouseFocus() == native_window_handle(window)) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
  }
}

void stop_gui_input() {
  set_sdl_event_observer(nullptr);
  ImGui_ImplSDL2_Shutdown();
}

}  // namespace platform
