// Idle time from GetLastInputInfo.
#include <windows.h>

#include <utility>

#include "platform/idle_time.h"

namespace platform {

struct IdleTime::Session {};

IdleTime::IdleTime() : session_(new Session) {}

IdleTime::~IdleTime() { delete session_; }

IdleTime::IdleTime(IdleTime&& other) noexcept : session_(std::exchange(other.session_, nullptr)) {}

IdleTime& IdleTime::operator=(IdleTime&& other) noexcept {
  std::swap(session_, other.session_);
  return *this;
}

std::optional<std::uint64_t> IdleTime::idle_milliseconds() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (session_ == nullptr || !GetLastInputInfo(&info)) return std::nullopt;
  // Both are 32-bit tick counts: the unsigned difference stays right across their wrap.
  return static_cast<DWORD>(GetTickCount() - info.dwTime);
}

std::string IdleTime::session_name() const { return "this Windows session"; }

}  // namespace platform
