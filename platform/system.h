#pragma once
// Message boxes, time, and where things live on this machine: the desktop services the program
// needs besides windows (window.h) and the settings store (settings.h).
//
// Linux (system_sdl.cpp, paths_posix.cpp): SDL2's message boxes and counters; the executable is
// /proc/self/exe; paths use '/'. Windows (system_win32.cpp): MessageBox, the performance counter,
// GetModuleFileName; paths use '\\'.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class MessageIcon { information, error };

// A modal box with the caption, the text and one OK button, owned by no window; returns when the
// user has answered it. Works before any window or video connection exists. When no box can be
// shown (no display), the text goes to standard error as "caption: text" instead.
void show_message_box(std::string_view caption, std::string_view text, MessageIcon icon);

// The same box, without the fallback: false when it could not be shown.
bool try_show_message_box(std::string_view caption, std::string_view text, MessageIcon icon);

// A monotonic high-resolution counter and its ticks per second.
std::uint64_t performance_counter();
std::uint64_t performance_frequency();

// Gives the processor away for at least this long.
void sleep_milliseconds(std::uint32_t milliseconds);

// The full path of the running executable; empty when the system will not say.
std::optional<std::string> executable_path();

// What separates folders in this system's paths: '/' or '\\'.
char path_separator();

// The per-user folder for application data that stays on this machine: LOCALAPPDATA when it is
// set (even to an empty text, which then stands for the root); on Linux else XDG_DATA_HOME when
// it is an absolute path, else HOME + "/.local/share" when HOME is not empty. Empty when none
// applies. The folder may not exist yet.
std::optional<std::string> local_app_data_folder();

}  // namespace platform
