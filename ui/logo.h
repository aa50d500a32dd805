#pragma once
// The program's logo: a 127 × 160 RGBA picture (rows top to bottom, R, G, B, A per pixel) made by
// our own drawing code on first use: a dark shield with a cyan "K" above three spectrum waves.
#include <array>
#include <cstdint>

namespace kordan_logo {

inline constexpr int kWidth = 127;
inline constexpr int kHeight = 160;

const std::array<std::uint8_t, kWidth * kHeight * 4>& rgba();

}  // namespace kordan_logo
