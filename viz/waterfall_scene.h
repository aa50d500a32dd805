#pragma once
// The waterfall's static geometry: the floor grid with its wireframe box, and the stars.
// Pure computations; Waterfall3D uploads them once per context.
#include "viz/vertex.h"

#include <vector>

// Scene extents: the surface and the box span x -110..110 and z 0..-275; the floor lies at
// y -20 and the box reaches up to y 90.
inline constexpr float kSceneHalfWidth = 110.0f;
inline constexpr float kSceneDepth = 275.0f;
inline constexpr float kFloorY = -20.0f;
inline constexpr float kBoxTopY = 90.0f;

inline constexpr int kFrameLineVertexCount = 76;
inline constexpr int kStarCount = 500;
inline constexpr unsigned kStarSeed = 1337;

// 76 vertices drawn as separate line segments: 13 floor lines along the depth, 13 across,
// then the bottom rectangle, the top rectangle and the four vertical edges of the box.
std::vector<Vertex> build_frame_lines();

// 500 points on a flattened shell of radius 900..1500 around (0, 100, -400), white with a
// slight blue tint, drawn from Rand15 seeded with kStarSeed; all arithmetic in float.
std::vector<Vertex> build_starfield();
