#pragma once
// The arithmetic of the spectrum panel's camera and of its label overlay.
#include <optional>

#include "viz/camera.h"
#include "viz/vertex.h"

// A drag by (dx, dy) pixels turns the camera: 0.01 radian per pixel.
void orbit_camera(float& yaw, float& pitch, float dx, float dy);

// A wheel turn zooms: 15 scene units per notch.
void zoom_camera(float& distance, float wheel);

struct ScreenPoint {
  float x = 0;
  float y = 0;
};

// Where the scene point `p` lands on an image at `image_min` of `image_size` pixels, for the
// column-major `mvp`; nothing when it is behind the camera (clip w ≤ 0.01) or well outside the
// view (normalised coordinates beyond ±1.3).
std::optional<ScreenPoint> project_to_image(const Mat4& mvp, Vec3 p, ScreenPoint image_min,
                                            ScreenPoint image_size);
