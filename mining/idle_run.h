#pragma once
// Something that runs only while the user is away: mining "only while idle", and the idle watch
// that starts the screensaver. The caller reads the session's idle time (platform/idle_time.h)
// and whether its run is going, and does what idle_run_step answers.
//
// The rule: a run starts once the idle time reaches the threshold, and a run this rule started
// is stopped as soon as the idle time falls below it (the user is back). A run that ended while
// the user was still away (it failed, or the user stopped it) is not started again until the
// user has been back: otherwise a failing start would be retried on every check. A run the rule
// did not start (the user's own) is left alone.
#include <cstdint>
#include <optional>

enum class IdleAction { none, start, stop };

struct IdleRun {
  bool started_by_idle = false;  // the run going now was started by this rule
  bool armed = true;             // a run may start at the next idle period
};

// One check. `idle_ms` is the idle time, nothing when it is unknown (the session is gone):
// then a run this rule started is stopped. After `start` the caller starts its run; should that
// fail, the next check sees no run and waits for the user to come back before trying again.
IdleAction idle_run_step(IdleRun& run, bool running, std::optional<std::uint64_t> idle_ms,
                         std::uint64_t threshold_ms);

// The threshold for `minutes` (at least 1) in milliseconds, or the test override: the
// environment variable KORDAN_IDLE_SECONDS, when it holds a whole number of seconds from 1 to
// 86400, replaces the minutes of every idle rule of the process (tests cannot wait minutes).
std::uint64_t idle_threshold_ms(int minutes);

// The override's seconds when KORDAN_IDLE_SECONDS is set to a valid value, for programs to say
// that it is in effect.
std::optional<int> idle_seconds_override();
