/*
 * Checks the parts of the screensaver loop that need no window: which input ends it, how long a
 * frame's step is, and which rectangle spans a set of displays. Lists of events run through
 * screensaver_event_ends with one shared reference, the way the frame loop uses it. Counter values
 * and display rectangles are made up, so the results do not depend on real time or on the
 * machine's screens.
 */
#include "app/frame_clock.h"
#include "app/screensaver_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::Event;
using platform::EventKind;

Event moved(int x, int y) { return {EventKind::pointer_moved, x, y}; }

// Feeds the events in order and tells after which one (0-based) the screensaver ended; -1 when
// none ended it.
int ending_event(const std::vector<Event>& events) {
  // New for each list but shared by its events, so the first move records the position that later
  // moves are measured from.
  PointerReference reference;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (screensaver_event_ends(reference, events[i])) return static_cast<int>(i);
  }
  return -1;
}

struct InputCase {
  const char* what;
  std::vector<Event> events;
  int ends_at;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.what; }

class ScreensaverInputTable : public testing::TestWithParam<InputCase> {};

TEST_P(ScreensaverInputTable, EndsOnTheRightEvent) {
  EXPECT_EQ(ending_event(GetParam().events), GetParam().ends_at);
}

// The slack is 8 pixels on each axis by itself: 8 right and 8 down stays, though the diagonal is
// over 11. In the creeping case 505 is 5 away from 500 and stays, while 510 is 10 away and ends it
// at index 2. Key and button presses need no recorded position.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreensaverInputTable,
    testing::Values(
        InputCase{"first position only records the reference", {moved(500, 400)}, -1},
        InputCase{"8 right and 8 down stays", {moved(500, 400), moved(508, 408)}, -1},
        InputCase{"8 left and 8 up stays", {moved(500, 400), moved(492, 392)}, -1},
        InputCase{"9 right ends", {moved(500, 400), moved(509, 400)}, 1},
        InputCase{"9 left ends", {moved(500, 400), moved(491, 400)}, 1},
        InputCase{"9 down ends", {moved(500, 400), moved(500, 409)}, 1},
        InputCase{"9 up ends", {moved(500, 400), moved(500, 391)}, 1},
        // The reference stays where it was first recorded: small steps add up.
        InputCase{"creeping 5 pixels at a time ends on the second step",
                  {moved(500, 400), moved(505, 400), moved(510, 400)}, 2},
        InputCase{"moving back within the slack stays",
                  {moved(500, 400), moved(508, 400), moved(500, 400), moved(492, 400)}, -1},
        InputCase{"negative coordinates (a display left of the primary)",
                  {moved(-300, -20), moved(-308, -12), moved(-309, -20)}, 2},
        InputCase{"a key press ends at once", {{EventKind::key_pressed, 0, 0}}, 0},
        InputCase{"a button press ends at once", {moved(10, 10), {EventKind::button_pressed}}, 1},
        InputCase{"a close request ends", {{EventKind::close_requested}}, 0},
        InputCase{"releases, wheel turns and the rest do not end",
                  {{EventKind::other}, moved(1, 1), {EventKind::other}}, -1}));

TEST(FrameClock, StepIsTheCounterDifferenceInSeconds) {
  // 1000 ticks a second, starting at 5000. Each step counts from the previous call: 16 ticks give
  // 0.016 s, the next 100 give 0.1 s, and 250 give 0.25 s, just at the cap.
  FrameClock clock{1000, 5000};
  EXPECT_DOUBLE_EQ(clock.advance(5016), 0.016);
  EXPECT_DOUBLE_EQ(clock.advance(5116), 0.1);
  EXPECT_DOUBLE_EQ(clock.advance(5366), 0.25);
}

TEST(FrameClock, AStallOfTwoSecondsAdvancesAQuarterSecondAndTheNextFrameIsNormal) {
  FrameClock clock{1'000'000'000, 0};
  EXPECT_DOUBLE_EQ(clock.advance(2'000'000'000), kMaxFrameSeconds);
  // The clock must remember the real counter, not the capped time: 2,016,000,000 less
  // 2,000,000,000 is 16 ms. Otherwise the 1.75 s cut from the stall would leak into the following
  // frames.
  EXPECT_DOUBLE_EQ(clock.advance(2'016'000'000), 0.016);
}

}  // namespace

namespace {

using platform::Rect;

TEST(VirtualScreen, SpansEveryDisplayIncludingOnesLeftOfAndAboveThePrimary) {
  const Rect primary{0, 0, 1920, 1080};
  const Rect right_of_it{1920, 0, 1280, 1024};
  const Rect left_and_higher{-1280, -200, 1280, 1024};
  // No displays give an empty rectangle at the origin.
  EXPECT_EQ(platform::bounding_box({}), (Rect{0, 0, 0, 0}));
  const Rect one[] = {primary};
  EXPECT_EQ(platform::bounding_box(one), primary);
  const Rect side_by_side[] = {primary, right_of_it};
  // The width is 1920 + 1280 = 3200, and the height is that of the taller display.
  EXPECT_EQ(platform::bounding_box(side_by_side), (Rect{0, 0, 3200, 1080}));
  // The primary display is not listed first, as the order must not matter. The box runs from -1280
  // to 3200 across, which is 4480, and from -200 to 1080 down, which is 1280.
  const Rect three[] = {right_of_it, primary, left_and_higher};
  EXPECT_EQ(platform::bounding_box(three), (Rect{-1280, -200, 4480, 1280}));
}

}  // namespace
