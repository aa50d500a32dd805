// Idle time from the X screen-saver extension.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/idle_time.h"

namespace platform {

struct IdleTime::Session {
  Display* display = nullptr;
  XScreenSaverInfo* info = nullptr;
  bool lost = false;  // set by Xlib's I/O error path: the connection is gone for good
  std::string name;
};

namespace {

// Xlib's default answer to a lost connection prints and ends the whole process. The connection
// belongs to a miner or a watch that must end in its own way (stop mining, say why), so the
// loss is only noted; Xlib then refuses further requests on that display.
int quiet_io_error(Display*) { return 0; }

void note_connection_lost(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

}  // namespace

IdleTime::IdleTime() {
  const char* display_name = std::getenv("DISPLAY");
  if (display_name == nullptr || display_name[0] == '\0')
    throw std::runtime_error("no X display: DISPLAY is not set, so the idle time is unknown");
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr)
    throw std::runtime_error(std::string("cannot connect to the X display ") + display_name);
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) {
    XCloseDisplay(display);
    throw std::runtime_error(std::string("the X display ") + display_name +
                             " has no screen-saver extension, so the idle time is unknown");
  }
  session_ = new Session{display, XScreenSaverAllocInfo(), false, display_name};
  XSetIOErrorHandler(quiet_io_error);
  XSetIOErrorExitHandler(display, note_connection_lost, &session_->lost);
}

IdleTime::~IdleTime() {
  if (session_ == nullptr) return;
  if (session_->info != nullptr) XFree(session_->info);
  // A lost display still holds its memory; closing it only frees that.
  XCloseDisplay(session_->display);
  delete session_;
}

IdleTime::IdleTime(IdleTime&& other) noexcept : session_(std::exchange(other.session_, nullptr)) {}

IdleTime& IdleTime::operator=(IdleTime&& other) noexcept {
  std::swap(session_, other.session_);
  return *this;
}

std::optional<std::uint64_t> IdleTime::idle_milliseconds() {
  if (session_ == nullptr || session_->lost || session_->info == nullptr) return std::nullopt;
  const Status status = XScreenSaverQueryInfo(session_->display,
                                              DefaultRootWindow(session_->display), session_->info);
  if (session_->lost || status == 0) return std::nullopt;
  return session_->info->idle;
}

std::string IdleTime::session_name() const {
  return session_ == nullptr ? std::string() : "X display " + session_->name;
}

}  // namespace platform
