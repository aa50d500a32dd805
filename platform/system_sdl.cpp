// Message boxes and time on SDL2.
#include <SDL.h>

#include <iostream>
#include <string>

#include "platform/system.h"

namespace platform {

bool try_show_message_box(std::string_view caption, std::string_view text, MessageIcon icon) {
  const Uint32 flags =
      icon == MessageIcon::error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  // SDL shows the box without its video subsystem started, in a process of its own on X11.
  return SDL_ShowSimpleMessageBox(flags, std::string(caption).c_str(), std::string(text).c_str(),
                                  nullptr) == 0;
}

void show_message_box(std::string_view caption, std::string_view text, MessageIcon icon) {
  if (try_show_message_box(caption, text, icon)) return;
  std::cerr << caption << ": " << text << std::endl;
}

std::uint64_t performance_counter() { return SDL_GetPerformanceCounter(); }

std::uint64_t performance_frequency() { return SDL_GetPerformanceFrequency(); }

void sleep_milliseconds(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }

}  // namespace platform
