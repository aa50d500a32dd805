#include "ui/logo.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kordan_logo {
namespace {

struct Colour {
  float r, g, b, a;
};

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
float segment_distance(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Coverage of a shape whose edge is at signed distance d (negative inside), smoothed over a pixel.
float edge_coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Signed distance to the shield: a rounded rectangle whose lower part narrows to a point.
float shield_distance(float x, float y) {
  const float cx = 63.0f, half_width = 58.0f, top = 4.0f, shoulder = 100.0f, tip = 156.0f;
  if (y <= shoulder) {
    const float radius = 14.0f;
    const float qx = std::abs(x - cx) - (half_width - radius);
    const float qy = std::abs(y - (top + shoulder) / 2) - ((shoulder - top) / 2 - radius);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
           radius;
  }
  // Below the shoulder the sides run straight to the tip.
  const float side = segment_distance(std::abs(x - cx), y, half_width, shoulder, 0.0f, tip);
  const float inside_x = half_width * (1.0f - (y - shoulder) / (tip - shoulder));
  return std::abs(x - cx) <= inside_x && y <= tip ? -side : side;
}

void blend(Colour& under, const Colour& over, float amount) {
  const float a = over.a * amount;
  under.r = under.r * (1 - a) + over.r * a;
  under.g = under.g * (1 - a) + over.g * a;
  under.b = under.b * (1 - a) + over.b * a;
  under.a = under.a + a * (1 - under.a);
}

// Draws the logo into `pixels` (width × height RGBA): logo point (x, y) lands on pixel
// ((x + left) * scale, (y + top) * scale). Edges are smoothed over one output pixel, whatever the
// scale.
void draw(std::uint8_t* pixels, int width, int height, float scale, float left, float top) {
  // Distances are in logo units; coverage wants them in output pixels.
  auto coverage = [scale](float d) { return edge_coverage(d * scale); };
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      const float x = (px + 0.5f) / scale - left, y = (py + 0.5f) / scale - top;
      Colour pixel{0, 0, 0, 0};

      const float shield = shield_distance(x, y);
      // Rim, then the body with a gentle top-to-bottom gradient.
      blend(pixel, {0.25f, 0.75f, 1.0f, 1.0f}, coverage(shield));
      const float depth = y / kHeight;
      blend(pixel, {0.04f + 0.03f * depth, 0.07f + 0.05f * depth, 0.14f + 0.08f * depth, 1.0f},
            coverage(shield + 3.0f));

      // The letter: a stem and two arms meeting left of centre.
      const float stroke = 7.0f;
      float letter = segment_distance(x, y, 40, 22, 40, 92) - stroke;
      letter = std::min(letter, segment_distance(x, y, 43, 60, 88, 22) - stroke);
      letter = std::min(letter, segment_distance(x, y, 55, 52, 90, 92) - stroke);
      blend(pixel, {0.45f, 0.85f, 1.0f, 1.0f}, coverage(letter) * coverage(shield + 3.0f));

      // Three spectrum waves under it, fading towards the tip.
      for (int wave = 0; wave < 3; ++wave) {
        const float base = 108.0f + wave * 12.0f;
        const float curve = base + 4.0f * std::sin((x - 10.0f) * 0.16f + wave * 1.3f);
        const float d = std::abs(y - curve) - 1.6f;
        const float fade = 1.0f - wave * 0.25f;
        blend(pixel, {0.3f, 1.0f, 0.7f, fade}, coverage(d) * coverage(shield + 5.0f));
      }

      std::uint8_t* out = &pixels[(static_cast<std::size_t>(py) * width + px) * 4];
      // Straight (not premultiplied) alpha: undo the blend's weighting of the colour.
      const float a = pixel.a;
      auto channel = [a](float c) {
        return static_cast<std::uint8_t>(
            std::lround(std::clamp(a > 0 ? c / a : 0.0f, 0.0f, 1.0f) * 255));
      };
      out[0] = channel(pixel.r);
      out[1] = channel(pixel.g);
      out[2] = channel(pixel.b);
      out[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  }
}

}  // namespace

const std::array<std::uint8_t, kWidth * kHeight * 4>& rgba() {
  static const std::array<std::uint8_t, kWidth* kHeight* 4> pixels = [] {
    std::array<std::uint8_t, kWidth * kHeight * 4> drawn{};
    draw(drawn.data(), kWidth, kHeight, 1.0f, 0.0f, 0.0f);
    return drawn;
  }();
  return pixels;
}

std::vector<std::uint8_t> rgba_square(int size) {
  if (size < 1 || size > kMaxSquareSize)
    throw std::invalid_argument("the logo is drawn from 1 to " + std::to_string(kMaxSquareSize) +
                                " pixels square");
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4, 0);
  // The taller side fills the square; the narrower one is centred.
  const float scale = static_cast<float>(size) / kHeight;
  draw(pixels.data(), size, size, scale, (size / scale - kWidth) / 2, 0.0f);
  return pixels;
}

}  // namespace kordan_logo
