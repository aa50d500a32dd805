#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "mining/battery_pause.h"
#include "mining/idle_run.h"

namespace {

struct Check {
  bool running;
  bool on_battery;
  PowerAction expected;
};

TEST(BatteryPause, HoldsARunWhileOnBatteryAndResumesItOnMains) {
  constexpr auto none = PowerAction::none;
  constexpr auto pause = PowerAction::pause;
  constexpr auto resume = PowerAction::resume;
  const std::vector<std::pair<const char*, std::vector<Check>>> stories = {
      {"pauses on battery, resumes once on mains, and not twice",
       {{true, false, none},
        {true, true, pause},
        {false, true, none},
        {false, false, resume},
        {true, false, none}}},
      {"nothing running: battery and mains change nothing",
       {{false, true, none}, {false, false, none}, {false, true, none}}},
      {"mains flickers back and away before the resume is seen",
       {{true, true, pause}, {false, true, none}, {false, false, resume}, {true, true, pause}}},
  };
  for (const auto& [name, checks] : stories) {
    BatteryPause rule;
    for (std::size_t k = 0; k < checks.size(); ++k) {
      EXPECT_EQ(battery_pause_step(rule, checks[k].on_battery, checks[k].running),
                checks[k].expected)
          << name << ", check " << k;
    }
  }
}

// The callers tell the idle rule that a run is going while one is held, so that either rule can
// hold mining: an idle run paused on battery stays the idle rule's run, and the user's return
// while it is held ends it for good.
TEST(BatteryPause, CombinesWithIdleMining) {
  constexpr std::uint64_t threshold = 60'000;
  IdleRun idle;
  BatteryPause battery;
  bool running = false;
  const auto idle_step = [&](std::uint64_t idle_ms) {
    return idle_run_step(idle, running || battery.holding, idle_ms, threshold);
  };

  ASSERT_EQ(idle_step(threshold), IdleAction::start);
  running = true;
  ASSERT_EQ(battery_pause_step(battery, true, running), PowerAction::pause);
  running = false;
  // Still away: the idle rule neither restarts the run nor takes it for a failed one.
  EXPECT_EQ(idle_step(threshold + 5000), IdleAction::none);
  ASSERT_EQ(battery_pause_step(battery, false, running), PowerAction::resume);
  running = true;
  EXPECT_TRUE(idle.started_by_idle) << "the resumed run is still the idle rule's";
  // The user is back: the idle rule stops the run it started.
  EXPECT_EQ(idle_step(10), IdleAction::stop);
  running = false;

  // Idle again, on battery: the idle start is held, then the user comes back while it is held.
  ASSERT_EQ(idle_step(threshold), IdleAction::start);
  battery.holding = true;  // the caller holds the start instead of starting on battery
  EXPECT_EQ(idle_step(threshold + 1000), IdleAction::none);
  EXPECT_EQ(idle_step(10), IdleAction::stop);
  battery.holding = false;  // the caller drops the hold with the stop
  EXPECT_EQ(battery_pause_step(battery, false, running), PowerAction::none)
      << "mains power must not start a run the user's return ended";
}

}  // namespace
