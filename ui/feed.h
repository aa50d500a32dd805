#pragma once
// The falling-character feed at the left of the spectrum panel: columns of characters that fall
// while the miner runs, their characters drawn from the attempt count so that they change as the
// miner works, and stand still while it is stopped.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "ui/app_state.h"

inline constexpr float kFeedWidth = 160.0f;
inline constexpr double kFeedTickSeconds = 0.12;
inline constexpr std::string_view kFeedCharset =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*+-/\\?";

// The SplitMix64 finaliser of `x` (its additive step included).
std::uint64_t splitmix64(std::uint64_t x);

// The character at trail position `j` (0 the head) of column `column`, for the miner's attempt
// count and the feed tick (feed time / 0.12 s).
char feed_character(std::uint64_t attempts, std::uint64_t tick, std::uint64_t column,
                    std::uint64_t j);

struct FeedColour {
  std::uint8_t r, g, b, a;
  bool operator==(const FeedColour&) const = default;
};

// The head is pale green and opaque; the trail darkens and fades with the distance from it.
FeedColour feed_colour(int j, int length);

// A source of random numbers as std::rand gives them (0 or more).
using FeedRandom = std::function<int()>;

// Gives the feed `count` columns, all with fresh speeds, lengths and start heights, when it does
// not have that many already; otherwise leaves it alone.
void fit_feed_columns(std::vector<FeedColumn>& columns, int count, const FeedRandom& random);

// Moves the columns down by dt seconds of fall; a column whose whole trail has left the bottom
// (`height`) starts again above the top with a fresh speed and length.
void advance_feed(std::vector<FeedColumn>& columns, double dt, float line_height, float height,
                  const FeedRandom& random);
