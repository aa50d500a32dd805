#pragma once
// The program's logo: a 127 × 160 RGBA picture (rows top to bottom, R, G, B, A per pixel) made by
// our own drawing code on first use: a dark shield with a cyan "K" above three spectrum waves.
#include <array>
#include <cstdint>
#include <vector>

namespace kordan_logo {

inline constexpr int kWidth = 127;
inline constexpr int kHeight = 160;

const std::array<std::uint8_t, kWidth * kHeight * 4>& rgba();

inline constexpr int kMaxSquareSize = 4096;

// The same drawing at another resolution, for icons: size × size RGBA pixels (same layout as
// rgba()), the logo's height filling the square and its width centred on transparent pixels.
// Throws std::invalid_argument unless 1 <= size <= kMaxSquareSize.
std::vector<std::uint8_t> rgba_square(int size);

}  // namespace kordan_logo
