#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/idle_watch.h"
#include "mining/idle_run.h"
#include "net/printable_text.h"
#include "platform/idle_time.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "ui/screensaver_installer.h"

extern char** environ;

namespace {

constexpr std::uint64_t kDefaultTimeoutSeconds = 600;
constexpr std::uint64_t kMaxTimeoutSeconds = 7 * 24 * 3600;
// The desktop's input is noticed within this, and the X server is asked no more often.
constexpr std::chrono::seconds kCheckInterval{1};

void say(const std::string& text) {
  std::printf("lumora-kordan %s: %s\n", kIdleWatchArgument, text.c_str());
  std::fflush(stdout);
}

bool screensaver_active() {
  return platform::read_settings_value(kDesktopSettingsSection, "ScreenSaveActive") == "1";
}

// "ScreenSaveTimeOut" in seconds; the default when it is missing or not a plain number in range.
std::uint64_t timeout_seconds() {
  const std::optional<std::string> text =
      platform::read_settings_value(kDesktopSettingsSection, "ScreenSaveTimeOut");
  if (!text) return kDefaultTimeoutSeconds;
  std::uint64_t seconds = 0;
  const char* end = text->data() + text->size();
  const auto [last, error] = std::from_chars(text->data(), end, seconds);
  if (error != std::errc() || last != end || seconds < 1 || seconds > kMaxTimeoutSeconds)
    return kDefaultTimeoutSeconds;
  return seconds;
}

// The per-user lock file, opened; -1 with `problem` set when it cannot be.
int open_watch_lock(std::string& problem) {
  const std::optional<std::string> settings = platform::settings_file_path();
  if (!settings) {
    problem = "no settings folder (neither XDG_CONFIG_HOME nor HOME is set)";
    return -1;
  }
  const std::filesystem::path folder = std::filesystem::path(*settings).parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string lock_path = (folder / "idle-watch.lock").string();
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) problem = "cannot open " + lock_path;
  return fd;
}

// Holds the per-user lock for the life of the process; false when another watch holds it.
bool only_watch_of_this_user(std::string& problem) {
  const int fd = open_watch_lock(problem);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    problem = "another idle watch already runs for this user";
    return false;
  }
  return true;  // the descriptor stays open, and the lock held, until the process ends
}

// The program to start: this very program. By its path while that still is this program, so
// that the screensaver shows under its own name; by the kernel's link to the running image once
// the installer has replaced the file (or Remove deleted it) since this watch started.
std::string this_program() {
  std::error_code error;
  const std::optional<std::string> path = platform::executable_path();
  if (path && std::filesystem::equivalent(*path, "/proc/self/exe", error)) return *path;
  return "/proc/self/exe";
}

pid_t start_screensaver(const std::string& program) {
  char name[] = "lumora-kordan";
  char mode[] = "/s";
  char* arguments[] = {name, mode, nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return -1;
  return child;
}

}  // namespace

bool idle_watch_runs() {
  std::string problem;
  const int fd = open_watch_lock(problem);
  if (fd < 0) return false;
  const bool held_elsewhere = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // releases the lock if it was taken here
  return held_elsewhere;
}

int run_idle_watch() {
  std::string problem;
  if (!only_watch_of_this_user(problem)) {
    say(problem);
    return problem.rfind("another", 0) == 0 ? 0 : 2;
  }
  std::optional<platform::IdleTime> idle;
  try {
    idle.emplace();
  } catch (const std::exception& error) {
    say(error.what());
    return 2;
  }
  if (const std::optional<int> seconds = idle_seconds_override())
    say("KORDAN_IDLE_SECONDS is set: the screensaver starts after " + std::to_string(*seconds) +
        " s instead of the stored time");
  say("watching " + idle->session_name());

  IdleRun run;
  pid_t child = -1;
  std::optional<std::string> store_problem;
  for (;;) {
    if (child > 0 && waitpid(child, nullptr, WNOHANG) == child) child = -1;
    // A settings file that cannot be used (too large, say) is not read: its values are missing,
    // so the defaults apply and the screensaver is off. Said once, not every second.
    const std::optional<std::string> problem = platform::settings_store_problem();
    if (problem && problem != store_problem) say(printable_text(*problem));
    store_problem = problem;
    const bool active = screensaver_active();
    if (!active && child < 0) {
      say(store_problem ? "without usable settings the screensaver is off; the idle watch ends"
                        : "the screensaver is switched off in the settings; the idle watch ends");
      return 0;
    }
    const std::optional<std::uint64_t> idle_ms = idle->idle_milliseconds();
    if (!idle_ms) {
      say("the X session has ended");
      return 0;
    }
    const std::uint64_t threshold_ms = static_cast<std::uint64_t>(idle_seconds_override().value_or(
                                           static_cast<int>(timeout_seconds()))) *
                                       1000;
    // "stop" needs nothing from us: the screensaver ends itself on the input that ended the
    // idle time.
    if (idle_run_step(run, child > 0, idle_ms, threshold_ms) == IdleAction::start && active) {
      child = start_screensaver(this_program());
      say(child > 0 ? "idle for " + std::to_string(*idle_ms / 1000) + " s: screensaver started"
                    : "could not start the screensaver");
    }
    std::this_thread::sleep_for(kCheckInterval);
  }
}
