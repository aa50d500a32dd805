#pragma once
// How long the user of this desktop session has not touched the keyboard or the mouse. Used by
// the idle watch that starts the screensaver and by mining that runs only while the machine is
// left alone (the dashboard and kordan-cli).
//
// Linux (idle_time_x11.cpp): the X screen-saver extension of the display named by DISPLAY
// (XScreenSaverQueryInfo); the idle time is the server's, so input to any program counts.
// Windows (idle_time_win32.cpp): GetLastInputInfo of the current session.
//
// This is its own small library (kordan_platform_idle) that needs only Xlib and the extension's
// client library, so that kordan-cli can use it without the GUI's libraries.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// An open connection to the session's idle time. Move-only; one thread at a time.
class IdleTime {
 public:
  // Connects to the session. Throws std::runtime_error, with a message for the user, when there
  // is none: no DISPLAY, the X server does not answer, or it lacks the screen-saver extension.
  IdleTime();
  ~IdleTime();
  IdleTime(IdleTime&& other) noexcept;
  IdleTime& operator=(IdleTime&& other) noexcept;
  IdleTime(const IdleTime&) = delete;
  IdleTime& operator=(const IdleTime&) = delete;

  // Milliseconds since the last keyboard or mouse input; nothing once the session is gone (the
  // X connection was lost), and from then on.
  std::optional<std::uint64_t> idle_milliseconds();

  // "X display :1" and the like, for messages.
  std::string session_name() const;

 private:
  struct Session;
  Session* session_ = nullptr;
};

}  // namespace platform
