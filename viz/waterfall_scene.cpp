/*
 * Builds two vertex lists in memory: line segments for the floor grid and its box, and points for
 * the stars. Lines go through add_segment, which appends both ends in one colour, so the vertices
 * must be drawn in pairs. Stars come from a generator with a fixed seed, so a repeat call gives
 * the same sky.
 */
#include "viz/waterfall_scene.h"

#include "viz/rand15.h"

#include <cmath>

namespace {

constexpr float kGridRgba[4] = {0.15f, 0.2f, 0.28f, 0.5f};
constexpr float kBoxRgba[4] = {0.25f, 0.55f, 0.65f, 0.35f};

void add_segment(std::vector<Vertex>& out, Vec3 from, Vec3 to, const float (&rgba)[4]) {
  out.push_back({from.x, from.y, from.z, rgba[0], rgba[1], rgba[2], rgba[3]});
  out.push_back({to.x, to.y, to.z, rgba[0], rgba[1], rgba[2], rgba[3]});
}

}  // namespace

std::vector<Vertex> build_frame_lines() {
  std::vector<Vertex> out;
  // 26 grid lines, 8 rectangle edges and 4 uprights make 38 segments of two vertices each, hence
  // 76.
  out.reserve(kFrameLineVertexCount);
  const float w = kSceneHalfWidth;
  const float back = -kSceneDepth;

  for (int i = 0; i <= 12; ++i) {
    const float x = static_cast<float>(i) * (2 * w) / 12.0f - w;
    add_segment(out, {x, kFloorY, 0}, {x, kFloorY, back}, kGridRgba);
  }
  for (int i = 0; i <= 12; ++i) {
    const float z = static_cast<float>(i) * back / 12.0f;
    add_segment(out, {-w, kFloorY, z}, {w, kFloorY, z}, kGridRgba);
  }
  for (float y : {kFloorY, kBoxTopY}) {
    const Vec3 corners[4] = {{-w, y, 0}, {w, y, 0}, {w, y, back}, {-w, y, back}};
    // The modulo closes the rectangle: corner 3 joins back to corner 0.
    for (int c = 0; c < 4; ++c) add_segment(out, corners[c], corners[(c + 1) % 4], kBoxRgba);
  }
  for (Vec3 base : {Vec3{-w, kFloorY, 0}, Vec3{w, kFloorY, 0}, Vec3{w, kFloorY, back},
                    Vec3{-w, kFloorY, back}}) {
    add_segment(out, base, {base.x, kBoxTopY, base.z}, kBoxRgba);
  }
  return out;
}

std::vector<Vertex> build_starfield() {
  Rand15 random(kStarSeed);
  auto unit = [&random] { return static_cast<float>(random.next()) / 32767.0f; };

  std::vector<Vertex> stars;
  stars.reserve(kStarCount);
  for (int i = 0; i < kStarCount; ++i) {
    // One statement per draw: the order of the draws is part of the sky.
    const float theta = unit() * 6.2831855f;
    // The arccosine spreads directions evenly over the sphere; a uniform angle would crowd the
    // stars at the poles. A draw of 0.5 lands on the equator.
    const float phi = std::acos(1.0f - 2.0f * unit());
    const float radius = unit() * 600.0f + 900.0f;
    const float value = unit() * 0.65f + 0.35f;
    stars.push_back({std::cos(theta) * std::sin(phi) * radius,
                     std::cos(phi) * radius * 0.6f + 100.0f,
                     std::sin(theta) * std::sin(phi) * radius - 400.0f, value, value,
                     0.95f * value + 0.05f, 1.0f});
  }
  return stars;
}
