/*
 * Connects the idle-mining state to the desktop through two callbacks, one reading the idle time
 * and one saving the user's choice, and restores the choice stored earlier. The idle session is
 * opened on the first read, not at connection, and its outcome is kept for later reads. Saving and
 * restoring share one settings section and two value names, which must stay matched.
 */
#include "app/idle_mining_desktop.h"

#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/idle_time.h"
#include "platform/settings.h"

namespace {

// The session is opened at the first question and kept; when it cannot be opened the reason is
// kept instead, so that a machine without a display is not asked again every frame.
struct IdleSession {
  std::optional<platform::IdleTime> idle;
  std::string why_unknown;
  bool tried = false;
};

std::optional<std::uint64_t> read_idle(IdleSession& session, std::string& why_unknown) {
  if (!session.tried) {
    // Set before the attempt, so an opening that throws still counts as the only try.
    session.tried = true;
    try {
      session.idle.emplace();
    } catch (const std::exception& error) {
      session.why_unknown = error.what();
    }
  }
  std::optional<std::uint64_t> idle_ms;
  if (session.idle) idle_ms = session.idle->idle_milliseconds();
  // Only an open session that gives no time gets this reason; a failed opening keeps its
  // exception's text.
  if (session.idle && !idle_ms) session.why_unknown = "the desktop session has ended";
  if (!idle_ms) why_unknown = session.why_unknown;
  return idle_ms;
}

bool save_choice(bool on, int minutes) {
  std::optional<platform::SettingsSection> section =
      platform::open_settings_section(kDashboardSettingsSection);
  if (!section) return false;
  bool set = platform::set_settings_value(*section, "MineWhenIdle", on ? "1" : "0");
  // The setter comes before &&, so the minutes are written even if the first value failed.
  set =
      platform::set_settings_value(*section, "MineWhenIdleMinutes", std::to_string(minutes)) && set;
  return platform::close_settings_section(*section) && set;
}

std::optional<int> stored_minutes() {
  const std::optional<std::string> text =
      platform::read_settings_value(kDashboardSettingsSection, "MineWhenIdleMinutes");
  if (!text) return std::nullopt;
  int minutes = 0;
  const char* end = text->data() + text->size();
  const auto [last, error] = std::from_chars(text->data(), end, minutes);
  // The whole text must be a number from 1 to 1440: "15" passes, but "15m" leaves a character
  // unread and "0" is too small, so both give nullopt.
  if (error != std::errc() || last != end || minutes < 1 || minutes > 24 * 60) return std::nullopt;
  return minutes;
}

}  // namespace

void connect_idle_mining(IdleMining& idle) {
  // Shared ownership keeps the session alive in the callback after this function returns.
  auto session = std::make_shared<IdleSession>();
  idle.desktop.idle_milliseconds = [session](std::string& why_unknown) {
    return read_idle(*session, why_unknown);
  };
  idle.desktop.save = save_choice;
  idle.on = platform::read_settings_value(kDashboardSettingsSection, "MineWhenIdle") == "1";
  // With nothing usable stored, idle.minutes keeps the value it already had.
  if (const std::optional<int> minutes = stored_minutes()) idle.minutes = *minutes;
}
