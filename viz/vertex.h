#pragma once
// The one vertex layout of every waterfall buffer: position, then RGBA colour in 0..1.

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct Vertex {
  float x, y, z;
  float r, g, b, a;
};

static_assert(sizeof(Vertex) == 28, "Vertex must stay tightly packed: stride 28");
