#pragma once
// Inside the SDL2 platform layer: lets the GUI library's SDL back-end (gui_input_sdl.cpp) see
// every event the one event pump (poll_event) takes.
#include <SDL.h>

namespace platform {

using SdlEventObserver = void (*)(const SDL_Event& event);

// Installs the function poll_event hands every SDL event to before reporting it; null removes it.
void set_sdl_event_observer(SdlEventObserver observer);

}  // namespace platform
