#pragma once
// A small linear congruential generator with outputs 0..32767, the same on every platform
// and compiler (the C library's rand() is not), so every build draws the same star field.
// Its constants give the sequence of the Windows C runtime's rand().
#include <cstdint>

struct Rand15 {
  explicit Rand15(std::uint32_t seed) : state(seed) {}

  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fffu);
  }

  std::uint32_t state;
};
