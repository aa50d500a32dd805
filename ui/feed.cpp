/*
 * Computes the motion, characters and colours of the falling feed without drawing anything. The
 * columns must be fitted before they are advanced; randomness comes from the caller, and a
 * character depends on nothing but its arguments.
 */
#include "ui/feed.h"

#include <algorithm>

std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

char feed_character(std::uint64_t attempts, std::uint64_t tick, std::uint64_t column,
                    std::uint64_t j) {
  const std::uint64_t key = attempts ^ tick ^ (column * 1000003ull) ^ (j * 97ull);
  return kFeedCharset[splitmix64(key) % kFeedCharset.size()];
}

FeedColour feed_colour(int j, int length) {
  if (j == 0) return {215, 255, 225, 255};
  const float t = static_cast<float>(j) / static_cast<float>(std::max(1, length));
  // Halfway down a trail of 10 (j = 5) t is 0.5, giving green 117 and alpha 63; the squared factor
  // fades the tail faster than it darkens.
  const auto green = static_cast<std::uint8_t>((1.0f - t) * 210.0f + t * 25.0f);
  const auto alpha = static_cast<std::uint8_t>(255.0f * (1.0f - t) * (1.0f - t));
  return {15, green, 55, alpha};
}

void fit_feed_columns(std::vector<FeedColumn>& columns, int count, const FeedRandom& random) {
  if (static_cast<int>(columns.size()) == count) return;
  columns.resize(static_cast<std::size_t>(count));
  for (FeedColumn& column : columns) {
    // Speeds run from 50 to 159 pixels per second, lengths from 6 to 21.
    column.speed = static_cast<float>(random() % 110 + 50);
    column.length = random() % 16 + 6;
    column.y = -static_cast<float>(random() % 600);
  }
}

void advance_feed(std::vector<FeedColumn>& columns, double dt, float line_height, float height,
                  const FeedRandom& random) {
  for (FeedColumn& column : columns) {
    column.y += column.speed * static_cast<float>(dt);
    // Tests the trail's last character: with length 10, lines of 15 and height 300, the column
    // restarts once y passes 450.
    if (column.y - static_cast<float>(column.length) * line_height > height) {
      column.speed = static_cast<float>(random() % 110 + 50);
      column.length = random() % 16 + 6;
      // Uses the new length, so it must be set first.
      column.y =
          -static_cast<float>(random() % 300) - static_cast<float>(column.length) * line_height;
    }
  }
}
