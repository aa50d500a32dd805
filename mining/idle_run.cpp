/*
 * Decides, one check at a time, whether a run tied to the user's absence should start or stop, and
 * works out the threshold for it. The state between checks is the caller's IdleRun:
 * started_by_idle marks a run as the rule's own, and armed allows one start per absence.
 */
#include "mining/idle_run.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

IdleAction idle_run_step(IdleRun& run, bool running, std::optional<std::uint64_t> idle_ms,
                         std::uint64_t threshold_ms) {
  const bool away = idle_ms && *idle_ms >= threshold_ms;
  if (run.started_by_idle && !running) {
    // Our run ended by itself: failed, or stopped from elsewhere.
    run.started_by_idle = false;
    if (away) run.armed = false;
  }
  if (!away) {
    if (idle_ms) run.armed = true;  // the user is back; an unknown idle time proves nothing
    if (run.started_by_idle) {
      run.started_by_idle = false;
      return IdleAction::stop;
    }
    return IdleAction::none;
  }
  // A run that is already going leaves armed as it was.
  if (running || !run.armed) return IdleAction::none;
  run.started_by_idle = true;
  // Disarmed at the start itself, so if the start fails, the next check clears started_by_idle and
  // answers none until a known idle time below the threshold arms it again.
  run.armed = false;
  return IdleAction::start;
}

std::optional<int> idle_seconds_override() {
  const char* text = std::getenv("KORDAN_IDLE_SECONDS");
  if (text == nullptr) return std::nullopt;
  int seconds = 0;
  const char* end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, seconds);
  // Requiring last == end refuses trailing text such as "30s"; empty or overflowing text already
  // sets error.
  if (error != std::errc() || last != end || seconds < 1 || seconds > 86400) return std::nullopt;
  return seconds;
}

std::uint64_t idle_threshold_ms(int minutes) {
  if (const std::optional<int> seconds = idle_seconds_override())
    return static_cast<std::uint64_t>(*seconds) * 1000;
  // Widened before multiplying, so large minutes cannot overflow int; 0 or less becomes 60000.
  return static_cast<std::uint64_t>(std::max(minutes, 1)) * 60 * 1000;
}
