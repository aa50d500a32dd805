// Message boxes, time and where things live on Windows.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system.h"

namespace platform {

bool try_show_message_box(std::string_view caption, std::string_view text, MessageIcon icon) {
  const UINT flags = MB_OK | (icon == MessageIcon::error ? MB_ICONERROR : MB_ICONINFORMATION);
  // The views may lack a terminating zero, so both are copied into strings first. A return of 0
  // means no box appeared.
  return MessageBoxA(nullptr, std::string(text).c_str(), std::string(caption).c_str(), flags) != 0;
}

void show_message_box(std::string_view caption, std::string_view text, MessageIcon icon) {
  if (try_show_message_box(caption, text, icon)) return;
  // The precision bounds each view by its own length, since its data need not end in a zero.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

std::uint64_t performance_counter() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  // Ticks, not a time: a difference has to be divided by performance_frequency() to give seconds.
  return static_cast<std::uint64_t>(value.QuadPart);
}

std::uint64_t performance_frequency() {
  LARGE_INTEGER value;
  QueryPerformanceFrequency(&value);
  return static_cast<std::uint64_t>(value.QuadPart);
}

void sleep_milliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::optional<std::string> executable_path() {
  // MAX_PATH: a result that fills the buffer was cut off.
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // The length leaves out the terminating zero, so with MAX_PATH at 260 a path of 259 characters
  // is accepted, while 260 means truncation and 0 means failure.
  if (length == 0 || length == MAX_PATH) return std::nullopt;
  return std::string(path, length);
}

char path_separator() { return '\\'; }

std::optional<std::string> local_app_data_folder() {
  if (const char* local = std::getenv("LOCALAPPDATA")) return std::string(local);
  return std::nullopt;
}

}  // namespace platform
