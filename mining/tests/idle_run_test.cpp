/*
 * Checks the rule that starts a run once the user has been idle long enough and stops it on their
 * return. One test feeds idle_run_step a table of readings in order, carrying one IdleRun through
 * each story. The other checks how the threshold follows from minutes or from an environment
 * variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "mining/idle_run.h"

namespace {

constexpr std::uint64_t kThreshold = 60'000;

// One check of a story: what the caller's run is doing and the idle time it reads, and what the
// rule must answer.
struct Check {
  bool running;
  std::optional<std::uint64_t> idle_ms;
  IdleAction expected;
};

struct Story {
  const char* name;
  std::vector<Check> checks;
};

// Order matters within a story. With the 60,000 ms threshold, a start that leaves running false
// must not repeat at 61,000; a reading of 5 arms the rule again. An unknown reading does not: the
// last story still expects none at the threshold after it.
TEST(IdleRun, FollowsTheUserThroughEachStory) {
  constexpr auto none = IdleAction::none;
  constexpr auto start = IdleAction::start;
  constexpr auto stop = IdleAction::stop;
  const std::vector<Story> stories = {
      {"starts at the threshold, not before, and stops when the user is back",
       {{false, 0, none},
        {false, kThreshold - 1, none},
        {false, kThreshold, start},
        {true, kThreshold + 5000, none},
        {true, 20, stop},
        {false, 40, none}}},
      {"a second idle period starts a second run",
       {{false, kThreshold, start}, {true, 10, stop}, {false, kThreshold, start}}},
      {"a run that fails to start is not retried until the user has been back",
       {{false, kThreshold, start},
        {false, kThreshold + 1000, none},
        {false, kThreshold + 2000, none},
        {false, 5, none},
        {false, kThreshold, start}}},
      {"a run stopped by the user while away is not restarted behind their back",
       {{false, kThreshold, start},
        {false, kThreshold + 900, none},
        {false, 0, none},
        {false, kThreshold, start}}},
      {"the user's own run is never stopped by the rule",
       {{true, kThreshold, none}, {true, 0, none}, {true, kThreshold * 3, none}}},
      {"an unknown idle time (session gone) stops our run and starts none",
       {{false, std::nullopt, none},
        {false, kThreshold, start},
        {true, std::nullopt, stop},
        {false, std::nullopt, none},
        {false, kThreshold, none}}},
  };
  for (const Story& story : stories) {
    // Fresh for each story, so that no start carries over to the next.
    IdleRun run;
    for (std::size_t i = 0; i < story.checks.size(); ++i) {
      const Check& check = story.checks[i];
      EXPECT_EQ(idle_run_step(run, check.running, check.idle_ms, kThreshold), check.expected)
          << story.name << ", check " << i;
    }
  }
}

TEST(IdleRun, ThresholdIsMinutesUnlessTheTestOverrideIsValid) {
  unsetenv("KORDAN_IDLE_SECONDS");
  EXPECT_EQ(idle_threshold_ms(10), 600'000u);
  // Zero minutes counts as one.
  EXPECT_EQ(idle_threshold_ms(0), 60'000u);
  EXPECT_EQ(idle_seconds_override(), std::nullopt);
  // Each of these must leave the 10 minutes in force: 86401 is one past the seconds in a day, and
  // the last does not fit in 64 bits.
  for (const char* bad : {"", "0", "-3", "2s", " 2", "86401", "99999999999999999999"}) {
    setenv("KORDAN_IDLE_SECONDS", bad, 1);
    EXPECT_EQ(idle_threshold_ms(10), 600'000u) << "'" << bad << "'";
  }
  setenv("KORDAN_IDLE_SECONDS", "3", 1);
  EXPECT_EQ(idle_threshold_ms(10), 3000u);
  EXPECT_EQ(idle_seconds_override(), 3);
  // The environment belongs to the whole process, so a value left set would reach later tests.
  unsetenv("KORDAN_IDLE_SECONDS");
}

}  // namespace
